/*
 * Collects element id anchors for the nodes of each MATCH and OPTIONAL MATCH and stores them on
 * that clause. The conditions come from the WHERE held inside the clause and from a WHERE clause
 * directly after it, and both feed the same set of anchors. A clause with neither, or with no
 * named node, is passed over.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "engine/graph/cypher/optimizer/join_order/element_id_anchors.h"
#include "engine/graph/cypher/optimizer/simplification/rewrite_passes.h"

namespace tarnel::engine::cypher {
namespace {

std::vector<std::string> node_variables(const MatchClause& match) {
  std::vector<std::string> out;
  for (const Pattern& pattern : match.patterns) {
    for (const PatternElement& element : pattern.elements) {
      const NodePattern* node = element.node();
      if (node == nullptr || !node->variable) continue;
      // A node may be named more than once: (a)-->(b)-->(a) yields a, b, in the order first seen.
      if (std::find(out.begin(), out.end(), *node->variable) == out.end()) {
        out.push_back(*node->variable);
      }
    }
  }
  return out;
}

}  // namespace

void anchor_element_id(CypherQuery& query, const OptimizerContext& context) {
  std::vector<Clause>& clauses = query.clauses;
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    MatchClause* match = nullptr;
    if (auto* m = clauses[i].as<Clause::Match>()) match = &m->clause;
    if (auto* m = clauses[i].as<Clause::OptionalMatch>()) match = &m->clause;
    if (match == nullptr) continue;
    const Clause::Where* next =
        i + 1 < clauses.size() ? clauses[i + 1].as<Clause::Where>() : nullptr;
    if (!match->where_clause && next == nullptr) continue;
    const std::vector<std::string> variables = node_variables(*match);
    if (variables.empty()) continue;
    ElementIdAnchors anchors;
    if (match->where_clause) {
      collect_element_id_anchors(match->where_clause->predicate, variables, context.parameters,
                                 anchors);
    }
    if (next != nullptr) {
      collect_element_id_anchors(next->clause.predicate, variables, context.parameters, anchors);
    }
    // An empty result is not stored, so anchors that the clause already had stay as they were.
    if (!anchors.empty()) match->node_anchors = std::move(anchors);
  }
}

}  // namespace tarnel::engine::cypher
