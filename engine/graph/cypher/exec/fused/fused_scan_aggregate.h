#pragma once
// The fused node-scan aggregate: MATCH (n:Type {...}) [WHERE ...] RETURN keys, count / sum / avg /
// min / max / collect, answered in one scan of the pattern's candidate nodes without a row per
// node. A collect's list holds its group's values in candidate order, as the rows would; its items
// count against the query's collection budget. With an input order (the ORDER BY the nodes pass
// through before the grouping) the candidates are sorted by it first (scan_input_order.h), so
// groups, lists and every order-sensitive aggregate follow that order. A collect(x)[a..b] with
// integer literal bounds of at least 0 keeps only the first b values of its group's list, counts
// the others as collected, and finishes as the slice of what it kept.
//
// The WHERE, the grouping keys and the aggregate arguments are constant-folded and lowered to
// scan-time forms (scan_eval.h), also on disk graphs; each candidate is tested and folded into its
// group's partial aggregates (group_partials.h), its keys and arguments read in place and its group
// found in the scan's group table (scan_group_table.h: by hash, or for a remainder key by its
// value's place in a dense array), so only a new group's keys are copied; text keys, split pieces
// and counted texts are read as texts, CASE keys of literals as the literal picked
// (scan_group_keys.h). Where the node type's store allows, keys and column arguments are read
// straight from its columns by row (scan_group_columns.h), with no record looked at. Groups keep
// the order in which their first node comes in the candidate list; each result row binds the node
// variable to its group's first node. With the executor's parallel switch on, outside disk graphs
// and graphs with ontology class declarations, a scan of at least 20,000 candidates (5,000 when
// something falls back to the general evaluator) runs in chunks of about a quarter of a worker's
// share on the query pool, and the chunk tables merge in chunk order, so the rows equal a
// sequential scan's (float sums and averages up to their last digits).
//
// Failures: "FusedNodeScanAggregate: expected node pattern"; the candidate scan's error; the
// deadline's and the cancel flag's texts (checked every 4,096 nodes of a run); a WHERE error that
// is an input error (input_error.h), while any other WHERE error only drops its node; any key or
// argument error; the sum overflow; a zero-row aggregate or HAVING error. A failure leaves no
// partial rows.
//
// Thread safety: runs on the query's thread; a parallel scan blocks it until every chunk ended.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/neighbour_executors.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "engine/graph/cypher/exec/row_stream.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// How a run went, for callers that check which path served them.
struct FusedScanReport {
  std::size_t candidates = 0;
  bool parallel = false;
  std::size_t chunks = 0;  // 1 for a sequential scan
};

// The scans at or above this many candidates go parallel: fully lowered, or with a fallback.
inline constexpr std::size_t kFusedScanParallelThreshold = 20'000;
inline constexpr std::size_t kFusedScanParallelThresholdFallback = 5'000;

// The ORDER BY and the literal LIMIT right after the clause: only the rows they keep are made.
struct FusedScanTopK {
  const OrderByClause* order = nullptr;
  std::uint64_t limit = 0;
};

// The rows (one per group) and the RETURN's column names. With `top`, when the RETURN has no
// HAVING and no DISTINCT and each ORDER BY item names a RETURN column: only the rows of the groups
// that the ORDER BY and LIMIT keep, in group order (the caller still runs both over them).
[[nodiscard]] RowSetResult execute_fused_node_scan_aggregate(
    CypherExecutor& executor, const MatchClause& match, const std::optional<Predicate>& where,
    const ReturnClause& return_clause, FusedScanReport* report = nullptr,
    const FusedScanTopK* top = nullptr, std::span<const FusedSortKey> input_order = {});

// The clause's rows as a stream, for an aggregation after it, with `rows` set to how many it
// holds: the same rows in the same order (without the node variable's binding unless
// `bind_node`), made only as they are pulled; while none is, the value columns are offered
// (StreamColumns), each read from the finished groups by position. The "work units" pre-check
// as the dispatcher's arm; every group's aggregates are finished before the stream is handed
// over, so a failing one fails here.
[[nodiscard]] Result<RowStream, EngineError> stream_fused_node_scan_aggregate(
    CypherExecutor& executor, const Clause::FusedNodeScanAggregate& clause, bool bind_node,
    std::uint64_t& rows);

// The dispatcher's arm: the "work units" pre-check against the graph's node count, then the scan.
[[nodiscard]] RowSetResult run_fused_node_scan_aggregate(
    CypherExecutor& executor, const Clause::FusedNodeScanAggregate& clause,
    const FusedScanTopK* top = nullptr);

}  // namespace tarnel::engine::cypher
