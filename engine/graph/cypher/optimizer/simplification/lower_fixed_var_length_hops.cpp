/*
 * Replaces a variable-length edge whose bounds are both 1 or both 2 with that many plain edges, in
 * the patterns of MATCH and OPTIONAL MATCH clauses. `lower_pattern` first counts the edges the
 * rewritten pattern would have and builds a new element list after that, so a pattern it declines
 * is left untouched.
 */
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/graph/cypher/optimizer/simplification/rewrite_passes.h"

namespace tarnel::engine::cypher {
namespace {

// Only anonymous edges without filters: a named or filtered edge would need its one-relationship
// list or filter spread over the new hops.
std::uint64_t lowerable_hops(const EdgePattern& edge) {
  if (!edge.var_length || edge.variable || edge.edge_filter || !edge.type_params.empty()) return 0;
  const auto [min_hops, max_hops] = *edge.var_length;
  if (min_hops != max_hops || (min_hops != 1 && min_hops != 2)) return 0;
  return min_hops;
}

EdgePattern single_hop(const EdgePattern& edge) {
  EdgePattern hop = edge;
  hop.var_length.reset();
  hop.needs_path_info = true;
  hop.skip_target_type_check = false;
  return hop;
}

void lower_pattern(Pattern& pattern) {
  bool any = false;
  std::uint64_t edges = 0;
  for (const PatternElement& element : pattern.elements) {
    const EdgePattern* edge = element.edge();
    if (edge == nullptr) continue;
    const std::uint64_t hops = lowerable_hops(*edge);
    any = any || hops != 0;
    edges += hops != 0 ? hops : 1;
  }
  // The count is taken after lowering: -[*2..2]- beside one plain edge gives 2 + 1 = 3 and stays
  // as it is, while -[*2..2]- alone gives 2 and is rewritten.
  if (!any || edges >= 3) return;
  std::vector<PatternElement> lowered;
  // Two extra slots suffice: with at most two edges in the result, no more than one edge can
  // split, which adds a node and a hop.
  lowered.reserve(pattern.elements.size() + 2);
  for (PatternElement& element : pattern.elements) {
    const EdgePattern* edge = element.edge();
    const std::uint64_t hops = edge != nullptr ? lowerable_hops(*edge) : 0;
    if (hops == 0) {
      lowered.push_back(std::move(element));
      continue;
    }
    // `edge` points into `element`, which is copied from and not moved, so it can be read again
    // for the second hop.
    lowered.emplace_back(single_hop(*edge));
    if (hops == 2) {
      // Copied from a constant: g++ 12 warns falsely on a temporary node built in place here.
      static const PatternElement anonymous_node{NodePattern{}};
      lowered.push_back(anonymous_node);
      lowered.emplace_back(single_hop(*edge));
    }
  }
  pattern.elements = std::move(lowered);
}

}  // namespace

void lower_fixed_var_length_hops(CypherQuery& query, const OptimizerContext&) {
  for (Clause& clause : query.clauses) {
    MatchClause* match = nullptr;
    if (auto* m = clause.as<Clause::Match>()) match = &m->clause;
    if (auto* m = clause.as<Clause::OptionalMatch>()) match = &m->clause;
    if (match == nullptr || !match->path_assignments.empty()) continue;
    for (Pattern& pattern : match->patterns) lower_pattern(pattern);
  }
}

}  // namespace tarnel::engine::cypher
