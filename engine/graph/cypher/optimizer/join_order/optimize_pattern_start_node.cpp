#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph_caches.h"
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

// Walked from its end, the pattern does less than half the relationship work it does from its
// front; none when the walk costs are not known (a single hop, no connectivity statistics, or a
// pattern they do not describe). The statistics are built on first use and kept with the graph.
std::optional<bool> walk_cheaper_from_end(
    const Pattern& pattern, const DirGraph& graph, const NameSet& bound,
    std::optional<std::vector<ConnectivityTriple>>& connectivity) {
  if (pattern.elements.size() < 5) return std::nullopt;
  // A pattern the estimate does not describe never builds the statistics.
  if (!estimate_walk_cost(pattern, true, graph, bound, {})) return std::nullopt;
  if (!connectivity) {
    auto built = type_connectivity(graph);
    if (!built) return std::nullopt;
    connectivity = std::move(*built);
  }
  const auto front = estimate_walk_cost(pattern, true, graph, bound, *connectivity);
  const auto end = estimate_walk_cost(pattern, false, graph, bound, *connectivity);
  if (!front || !end) return std::nullopt;
  return 2 * *end < *front;
}

}  // namespace

void optimize_pattern_start_node(CypherQuery& query, const OptimizerContext& context) {
  std::optional<std::vector<ConnectivityTriple>> connectivity;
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
      const std::optional<bool> by_walk =
          walk_cheaper_from_end(pattern, context.graph, bound, connectivity);
      const bool turn = by_walk
                            ? *by_walk
                            : cheaper_at_end(estimate_start_node_rows(*first, context.graph, bound),
                                             estimate_start_node_rows(*last, context.graph, bound));
      if (turn) turn_around(pattern);
    }
  });
}

}  // namespace tarnel::engine::cypher
