#pragma once
// Counting the last hops of a pattern chain from its frontier without building their matches, when
// the last hop's results follow from the node it starts at: a single hop with no closing edge, pair
// test or distinct target, into a node that no earlier element nor the row binds
// (`last_hop_counts_by_end`). Its results are then found once per node it starts at, and a partial
// match takes all of them but those whose edge it already holds. A frontier of many partial matches
// through few nodes (the hubs of a dependency graph) walks each hub once instead of once per match.
//
// `count_last_hop_by_end` counts the last hop over a frontier; `count_last_two_hops` counts the
// hop before it and the last one together, walking the first of the two from each partial match
// and weighing each of its results by the last hop's results from the node it reached: the
// frontier between them is never built. Both give the count capped at the last hop's limit, as the
// pair-by-pair count stops there, and fail with the stop conditions' texts and the hops' own
// errors.
//
// Thread safety: as the pattern executor's hops; a frontier of at least `parallel_hop_frontier`
// pairs is counted on the query pool, each worker with its own table of results per node.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/result.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/match/hop_plan.h"
#include "engine/graph/cypher/exec/match/pattern_executor.h"
#include "engine/graph/cypher/exec/match/pattern_match.h"

namespace tarnel::engine::cypher {

// Whether the last hop `plan` (the edge at index `e` of `elements`) counts by the node it starts
// at.
[[nodiscard]] bool last_hop_counts_by_end(const PatternExecutor& executor, const HopPlan& plan,
                                          const std::vector<PatternElement>& elements,
                                          std::size_t e);

[[nodiscard]] Result<std::uint64_t, std::string> count_last_hop_by_end(
    const PatternExecutor& executor, const HopPlan& last, std::span<const PatternMatch> partials,
    std::span<const std::uint32_t> ends);

// `hop` is a single hop without a limit or a distinct target; `last` counts by the node it starts
// at.
[[nodiscard]] Result<std::uint64_t, std::string> count_last_two_hops(
    const PatternExecutor& executor, const HopPlan& hop, const HopPlan& last,
    std::span<const PatternMatch> partials, std::span<const std::uint32_t> ends);

// The number of matches per node the last hop ends at.
using EndCounts = std::unordered_map<std::uint32_t, std::uint64_t>;

// Adds to `counts` the last hop's results from each pair of `pairs`, by the node each ends at.
[[nodiscard]] Status<std::string> count_last_hop_by_target(const PatternExecutor& executor,
                                                           const HopPlan& last,
                                                           const HopPairs& pairs,
                                                           EndCounts& counts);

}  // namespace tarnel::engine::cypher
