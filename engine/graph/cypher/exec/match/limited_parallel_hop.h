#pragma once
// A hop of a run that holds a match limit, on the query pool, giving what the sequential hop
// gives: the same matches in the same order, the same count against the hop's limit, and the
// same failures where the sequential hop would meet them.
//
// The sequential hop takes the pairs in order and stops once its limit is reached; the limit left
// when a pair's turn comes may stop that pair's core, and the distinct-node filter depends on the
// pairs before it. Here the pairs run in blocks (the first of `parallel_hop_frontier` pairs, each
// next one as large as all before it), every pair of a block apart with the limit left at the
// block's start and without the distinct-node filter. The lists are then taken in pair order,
// applying the limit, the distinct-node filter, the stop conditions and the materialisation
// ceiling every 1,024 matches as the sequential hop does. A pair whose list the limit may have
// shaped (its core made at least as many results as the limit left at its turn, or its count
// reached the limit) runs again in its turn on the calling thread, as do the pairs of a block from
// the first one that failed or did not run (the block stops once its lists hold what the limit
// leaves, or at the deadline, which is then reported as the sequential hop reports it).
//
// Thread safety: as the sequential hop; the workers share the plan, the pairs and the executor
// record read-only.

#include <cstdint>
#include <string>
#include <unordered_set>

#include "engine/base/result.h"
#include "engine/graph/cypher/exec/match/hop_plan.h"

namespace tarnel::engine::cypher {

// Extends `extended` by the hop's matches as the sequential hop over `pairs` does with `visited`
// and the distinct-node set `seen`.
[[nodiscard]] Result<void, std::string> run_limited_parallel_hop(
    const PatternExecutor& executor, const HopPlan& plan, const HopPairs& pairs,
    VisitedSet& visited, std::unordered_set<std::uint32_t>& seen,
    ExtendedMatches<PatternMatch>& extended);

}  // namespace tarnel::engine::cypher
