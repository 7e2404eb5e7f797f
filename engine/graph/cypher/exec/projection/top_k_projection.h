#pragma once
// RETURN ... ORDER BY ... LIMIT k fused into one scan: every row's sort keys are evaluated and
// offered to a `TopKSelector`, so only the k best rows are kept; the RETURN items are then
// evaluated for the winners alone, best first. An item that a sort key names (`return_item`)
// takes a copy of that key's value instead of being evaluated again.
//
// Unlike ORDER BY, a sort key that fails to evaluate fails the whole operation, even for a row
// that would not have been kept. Keys after the first that cannot fail (literals, properties of
// bound nodes and relationships) are read only for rows whose first key ties with the worst kept
// row or beats it, so a second key costs where the first ties. The deadline and the cancel flag are
// tested once, before the scan.

#include <cstdint>
#include <span>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "engine/graph/cypher/exec/row_stream.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

[[nodiscard]] Result<RowSet, EngineError> project_top_k(const CypherExecutor& executor,
                                                        std::span<const ReturnItem> items,
                                                        std::span<const FusedSortKey> sort_keys,
                                                        std::uint64_t k, RowSet input);

// The same over rows pulled one at a time: a row is copied only while it is among the k best
// so far, so the rows themselves are never all held. `rows` is drained. With a `filter` (a
// folded condition, see `row_by_row_condition`), only the rows it holds for are ranked, and the
// errors are those of a WHERE over every row before the ranking: the first condition error,
// else the first sort key error. `has_rows` tells whether any row was ranked.
[[nodiscard]] Result<RowSet, EngineError> project_top_k_stream(
    const CypherExecutor& executor, std::span<const ReturnItem> items,
    std::span<const FusedSortKey> sort_keys, std::uint64_t k, RowStream& rows,
    const Predicate* filter, bool& has_rows);

// The fused RETURN ... ORDER BY ... LIMIT clause: `project_top_k` of its items, keys and limit.
// With a limit above 0 and input rows, every sort key that calls vector_score() with three to
// five arguments first records that the ordering was served exactly ("ordering_requires_exact",
// with the call's requested mode); a call whose options are refused fails the clause.
[[nodiscard]] Result<RowSet, EngineError> execute_fused_order_by_top_k(
    CypherExecutor& executor, const Clause::FusedOrderByTopK& clause, RowSet input);
// The clause over the `count` rows of a stream (a streamed CALL's), with the same records;
// with a `filter`, over the rows a WHERE before it keeps.
[[nodiscard]] Result<RowSet, EngineError> execute_fused_order_by_top_k_stream(
    CypherExecutor& executor, const Clause::FusedOrderByTopK& clause, RowStream& rows,
    std::uint64_t count, const Predicate* filter);

}  // namespace tarnel::engine::cypher
