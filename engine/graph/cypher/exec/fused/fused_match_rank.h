#pragma once
// Ranking of the fused MATCH-RETURN aggregate's groups by their count, for an ORDER BY on a count
// with a LIMIT k.
//
// `top_k` asks for exactly the k best groups, best first; `candidate_emit` only lets through the
// groups that can still be among the first k under the count, keeping every group tied with the
// k-th count, for an ORDER BY with further keys that stays in the pipeline. Best is the largest
// count when descending, else the smallest.
//
// Node groups pass through a bounded heap of at most k + 1 entries, keyed by (count, node): ties
// on count keep and order the larger node indexes first when descending and the smaller ones first
// when ascending; on the peer path (stored per-node edge counts) ties go by node index descending
// in both directions. Property groups are sorted whole, ties by their first node ascending. The
// reservation of a heap never exceeds the number of candidates, so a huge LIMIT costs nothing.
//
// Failures: the deadline's and cancel flag's texts (every 10,000 candidates of the general path,
// once before the table is read on the peer path); the count and row errors.
//
// Thread safety: runs on the query's thread.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/exec/fused/fused_match_groups.h"

namespace tarnel::engine::cypher {

inline constexpr std::uint64_t kFusedRankStride = 10'000;

// One group of property grouping: its key values, its first node and its count.
struct FusedPropertyGroup {
  std::vector<Value> key;
  std::uint32_t node = 0;
  std::int64_t count = 0;
};

// The (node, count) entries a bounded heap keeps, best first. With `peer_order`, equal counts go
// by node index descending whatever the direction.
[[nodiscard]] std::vector<std::pair<std::uint32_t, std::int64_t>> fused_select_top_k(
    const std::vector<std::pair<std::uint32_t, std::int64_t>>& candidates, bool descending,
    std::uint64_t k, bool peer_order);

// The entries whose count reaches the k-th best count (ties kept), in their given order.
[[nodiscard]] std::vector<std::pair<std::uint32_t, std::int64_t>> fused_candidate_emit(
    const std::vector<std::pair<std::uint32_t, std::int64_t>>& entries, bool descending,
    std::uint64_t k);

// Node grouping with `top_k`: the peer path when the shape allows, else the general path.
[[nodiscard]] RowSetResult fused_node_top_k(const CypherExecutor& executor,
                                            const FusedGroupPlan& plan, const ItemTopK& top_k);

// Property grouping's cut: `top_k` sorts and keeps k; `candidate_emit` keeps the groups reaching
// the k-th count, in first-seen order.
void fused_rank_property_groups(std::vector<FusedPropertyGroup>& groups,
                                const std::optional<ItemTopK>& top_k,
                                const std::optional<ItemTopK>& candidate_emit);

}  // namespace tarnel::engine::cypher
