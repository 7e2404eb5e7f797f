#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/graph/cypher/optimizer/join_order/bound_variables.h"
#include "engine/graph/cypher/optimizer/join_order/reordering_passes.h"
#include "engine/graph/cypher/optimizer/join_order/row_estimates.h"
#include "engine/graph/cypher/optimizer/join_order/turn_around.h"

namespace tarnel::engine::cypher {
namespace {

bool named_by_path(const MatchClause& match, std::size_t index) {
  return std::any_of(match.path_assignments.begin(), match.path_assignments.end(),
                     [&](const PathAssignment& p) { return p.pattern_index == index; });
}

// More than five times cheaper at the end: 5 × last < first, with 5 × last not overflowing.
bool cheaper_at_end(std::uint64_t first, std::uint64_t last) {
  if (last > std::numeric_limits<std::uint64_t>::max() / 5) return false;
  return 5 * last < first;
}

}  // namespace

void optimize_pattern_start_node(CypherQuery& query, const OptimizerContext& context) {
  for_each_match_with_bound_variables(query, [&](Clause& clause, const NameSet& bound) {
    MatchClause* match = nullptr;
    if (auto* m = clause.as<Clause::Match>()) match = &m->clause;
    if (auto* m = clause.as<Clause::OptionalMatch>()) match = &m->clause;
    for (std::size_t i = 0; i < match->patterns.size(); ++i) {
      Pattern& pattern = match->patterns[i];
      if (named_by_path(*match, i) || pattern.elements.size() < 3) continue;
      const NodePattern* first = pattern.elements.front().node();
      const NodePattern* last = pattern.elements.back().node();
      if (first == nullptr || last == nullptr) continue;
      if (cheaper_at_end(estimate_start_node_rows(*first, context.graph, bound),
                         estimate_start_node_rows(*last, context.graph, bound))) {
        turn_around(pattern);
      }
    }
  });
}

}  // namespace tarnel::engine::cypher
