/*
 * Sorts the comma-separated patterns of one MATCH by the estimated rows of their first node,
 * cheapest first. Each pattern is priced once against the names bound on entry to the clause, so a
 * variable that one pattern binds does not make its neighbours cheaper.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/graph/cypher/optimizer/join_order/bound_variables.h"
#include "engine/graph/cypher/optimizer/join_order/reordering_passes.h"
#include "engine/graph/cypher/optimizer/join_order/row_estimates.h"

namespace tarnel::engine::cypher {
namespace {

std::uint64_t start_cost(const Pattern& pattern, const DirGraph& graph, const NameSet& bound) {
  if (pattern.elements.empty() || pattern.elements.front().node() == nullptr) {
    // A pattern with no leading node has nothing to estimate and takes the unbounded value.
    return kUnboundedRows;
  }
  return estimate_start_node_rows(*pattern.elements.front().node(), graph, bound);
}

void reorder_patterns(MatchClause& match, const DirGraph& graph, const NameSet& bound) {
  std::vector<std::pair<std::uint64_t, std::size_t>> keys;
  keys.reserve(match.patterns.size());
  for (std::size_t i = 0; i < match.patterns.size(); ++i) {
    keys.emplace_back(start_cost(match.patterns[i], graph, bound), i);
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  bool moved = false;
  // Skips the rebuild when the order is already right. Costs 500, 1, 500 give indexes 1, 0, 2, so
  // the patterns move.
  for (std::size_t i = 0; i < keys.size(); ++i) moved = moved || keys[i].second != i;
  if (!moved) return;
  std::vector<Pattern> ordered;
  ordered.reserve(keys.size());
  for (const auto& key : keys) ordered.push_back(std::move(match.patterns[key.second]));
  match.patterns = std::move(ordered);
}

}  // namespace

void reorder_match_patterns(CypherQuery& query, const OptimizerContext& context) {
  for_each_match_with_bound_variables(query, [&](Clause& clause, const NameSet& bound) {
    auto* match = clause.as<Clause::Match>();
    // Path assignments refer to patterns by index, which a new order would make point at the wrong
    // pattern.
    if (match == nullptr || match->clause.patterns.size() < 2 ||
        !match->clause.path_assignments.empty()) {
      return;
    }
    reorder_patterns(match->clause, context.graph, bound);
  });
}

}  // namespace tarnel::engine::cypher
