#pragma once
// Property grouping of the fused MATCH-RETURN aggregate: RETURN v.p, ..., count(...) where every
// group item is a property of the group variable. Each candidate node of the group end is counted
// (from its own edges, or from the connection type's per-node edge counts when the candidates are
// at least 1% of the edges on an in-memory or mapped graph and the far end is bare or is the one
// node type the connection type's endpoint record names on that side; over relationships with a
// compiled condition, all at once by fused_match_hop_counts.h), then merged with the
// earlier nodes of equal key values; a group keeps its first node and its first-seen position.
//
// Failures: "count overflow while merging property groups"; the deadline's and cancel flag's
// texts every 2,048 candidates; the count, evaluation and HAVING errors.
//
// Thread safety: runs on the query's thread.

#include <optional>
#include <vector>

#include "engine/graph/cypher/exec/fused/fused_match_groups.h"
#include "engine/graph/cypher/exec/fused/fused_match_rank.h"

namespace tarnel::engine::cypher {

[[nodiscard]] RowSetResult fused_property_grouping(const CypherExecutor& executor,
                                                   const FusedGroupPlan& plan,
                                                   const std::optional<ItemTopK>& top_k,
                                                   const std::optional<ItemTopK>& candidate_emit);

// One row per group: the group variable bound to the group's first node, the key items' values
// (moved out of the groups) and the count under every aggregate item's name.
[[nodiscard]] std::vector<ResultRow> fused_property_group_rows(
    const FusedGroupPlan& plan, std::vector<FusedPropertyGroup>& groups);

}  // namespace tarnel::engine::cypher
