#pragma once
// The fused MATCH-RETURN aggregate: MATCH <one- or two-hop pattern> RETURN [groups,] counts
// [ORDER BY count LIMIT k], answered by counting each endpoint node's matches from its adjacency
// (or from stored per-node edge counts of the connection type) without a row per match.
//
// Modes:
//   - count-only (every item an aggregate): one row, the total over the anchor's nodes (e0 when it
//     has a variable, else the last element), checked against `max_work_units` at the end;
//   - node grouping (some group item is the bare group variable): one row per group-end node with
//     matches. When the shape is one plain hop into the group node with a bare far node, the
//     counts come from the stored per-node edge counts (rows then follow that table's randomly
//     seeded order); otherwise each node of the group end is counted on its own, spread over the
//     query pool from 4,096 nodes when the executor's parallel switch is on;
//   - property grouping (every group item is v.p): nodes with equal key values merge into one row
//     under the first such node, in first-seen order;
//   - ranking (`top_k`, `candidate_emit`): fused_match_rank.h.
// The group variable is the first group item's; HAVING and the column names finish the grouped
// modes.
//
// Failures: "FusedMatchReturnAggregate: count pattern has no endpoint variable", "...: unsupported
// count-only pattern", "...: expected node pattern", "...: no group-by variable found", "...: group
// variable not in pattern", "count(*) overflow while executing fused pattern count", "count
// overflow while merging property groups", the budget text naming "fused pattern count", the
// deadline's and cancel flag's texts (every 2,048 listed nodes), and the errors of the pattern
// executor, the hop counts, the peer-count builds, evaluation and HAVING. No partial rows.
//
// Thread safety: runs on the query's thread; a parallel count blocks it until every part ended.

#include <optional>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/neighbour_executors.h"
#include "engine/graph/cypher/exec/query_result.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// Per-group counting goes parallel from this many group nodes.
inline constexpr std::size_t kFusedParallelGroups = 4'096;

// Requires: `patterns` holds a pattern with elements and `return_clause` an item. The incoming
// rows are dropped: the clause opens the query.
[[nodiscard]] RowSetResult execute_fused_match_return_aggregate(
    CypherExecutor& executor, const std::vector<Pattern>& patterns,
    const ReturnClause& return_clause, const std::optional<ItemTopK>& top_k,
    const std::optional<ItemTopK>& candidate_emit, bool distinct_count, RowSet rows);

// The dispatcher's arm: the "work units" pre-check against the graph's node count, then the
// clause.
[[nodiscard]] RowSetResult run_fused_match_return_aggregate(
    CypherExecutor& executor, const Clause::FusedMatchReturnAggregate& clause, RowSet rows);

}  // namespace tarnel::engine::cypher
