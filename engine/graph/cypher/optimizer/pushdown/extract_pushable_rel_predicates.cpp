/*
 * Moves WHERE conditions on a named relationship into the edge patterns of the MATCH directly
 * before that WHERE. The pass lists the single-hop named edges, then hands the predicate from one
 * edge to the next, each extraction taking out a filter and passing on the rest. The filters are
 * attached to the patterns and the rest goes back into the WHERE. Neutral WHERE clauses are erased
 * only after the scan, so no index shifts while it runs.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/graph/cypher/optimizer/pushdown/pushdown_passes.h"
#include "engine/graph/cypher/optimizer/simplification/rel_predicates.h"

namespace tarnel::engine::cypher {
namespace {

// A single-hop named edge of a MATCH pattern and the node on its far side (else its near side).
struct Hop {
  std::string edge;
  std::string peer;
  EdgeFilterAnchor anchor = EdgeFilterAnchor::Source;
};

struct PushedFilter {
  std::string edge;
  EdgeFilterPredicate predicate;
  EdgeFilterAnchor anchor = EdgeFilterAnchor::Source;
};

std::vector<Hop> pattern_hops(const std::vector<Pattern>& patterns) {
  std::vector<Hop> hops;
  for (const Pattern& pattern : patterns) {
    const std::vector<PatternElement>& elements = pattern.elements;
    if (elements.size() <= 2) continue;
    // The window moves by one element, and the null checks keep only node, edge, node:
    // (a)-[r]->(b)-[s]->(c) gives hops at k = 0 and k = 2, while k = 1 starts on an edge and is
    // dropped.
    for (std::size_t k = 0; k + 2 < elements.size(); ++k) {
      const NodePattern* before = elements[k].node();
      const EdgePattern* edge = elements[k + 1].edge();
      const NodePattern* after = elements[k + 2].node();
      if (before == nullptr || edge == nullptr || after == nullptr) continue;
      if (edge->var_length || !edge->variable) continue;
      std::string peer;
      if (after->variable) {
        peer = *after->variable;
      } else if (before->variable) {
        peer = *before->variable;
      }
      hops.push_back(Hop{*edge->variable, std::move(peer), EdgeFilterAnchor::Source});
    }
  }
  return hops;
}

void attach_filters(std::vector<Pattern>& patterns, const std::vector<PushedFilter>& filters) {
  for (Pattern& pattern : patterns) {
    for (PatternElement& element : pattern.elements) {
      EdgePattern* edge = element.edge();
      if (edge == nullptr || !edge->variable) continue;
      const auto it = std::find_if(filters.begin(), filters.end(), [&](const PushedFilter& f) {
        return f.edge == *edge->variable;
      });
      if (it == filters.end()) continue;
      // A filter already on the edge is combined with AND, since replacing it would lose its
      // condition.
      if (edge->edge_filter) {
        edge->edge_filter->predicate =
            and_rel_predicates(std::move(edge->edge_filter->predicate), it->predicate);
      } else {
        edge->edge_filter = RelEdgeFilter{it->predicate, it->anchor};
      }
    }
  }
}

}  // namespace

void extract_pushable_rel_predicates(CypherQuery& query, const OptimizerContext& context) {
  std::vector<Clause>& clauses = query.clauses;
  for (std::size_t j = 0; j + 1 < clauses.size(); ++j) {
    auto* match = clauses[j].as<Clause::Match>();
    auto* where = clauses[j + 1].as<Clause::Where>();
    if (match == nullptr || where == nullptr) continue;
    // The WHERE holds a neutral predicate while its conditions are being split. The last statement
    // of the loop body must store the remainder, or those conditions would be lost.
    Predicate current = std::exchange(where->clause.predicate, neutral_residual());
    std::vector<PushedFilter> filters;
    for (const Hop& hop : pattern_hops(match->clause.patterns)) {
      auto [filter, rest] = extract_rel_predicate(current, hop.edge, hop.peer, context.parameters);
      current = std::move(rest);
      // A True filter constrains nothing, so recording it would only put an empty filter on the
      // edge.
      if (!std::holds_alternative<EdgeFilterPredicate::True>(filter.kind)) {
        filters.push_back(PushedFilter{hop.edge, std::move(filter), hop.anchor});
      }
    }
    if (!filters.empty()) attach_filters(match->clause.patterns, filters);
    where->clause.predicate = std::move(current);
  }
  // This looks at every WHERE of the query, so one that was neutral before the pass goes too.
  std::erase_if(clauses, [](const Clause& clause) {
    const auto* where = clause.as<Clause::Where>();
    return where != nullptr && is_neutral_residual(where->clause.predicate);
  });
}

}  // namespace tarnel::engine::cypher
