#pragma once
// ORDER BY, SKIP and LIMIT over a row set. Each consumes its input and leaves `columns` and
// `deferred_items` as they were.
//
// ORDER BY evaluates every key of every row once (on the query pool from 5,000 rows when
// parallel work is allowed), sorts row positions stably by `order_by_keys_cmp` and moves the rows
// once. A key that fails to evaluate sorts as Null: ORDER BY fails only on the deadline, the
// cancel flag or its parallel region. SKIP and LIMIT evaluate their count once against an empty
// row and need a non-negative Int64.

#include <cstdint>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/query_result.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

inline constexpr char kSkipCountText[] = "SKIP requires a non-negative integer";
inline constexpr char kLimitCountText[] = "LIMIT requires a non-negative integer";

// The row's sort keys; a key that fails to evaluate is Null.
[[nodiscard]] std::vector<Value> evaluate_sort_keys(const CypherExecutor& executor,
                                                    std::span<const Expression> keys,
                                                    const ResultRow& row);

[[nodiscard]] Result<RowSet, EngineError> execute_order_by(const CypherExecutor& executor,
                                                           const OrderByClause& clause,
                                                           RowSet input);
// The same when only the first `leading` rows will be read (a LIMIT follows): every row still comes
// out, the first `leading` of them as the full sort places them, the rest after them in no
// promised order. The first key is evaluated for every row, the others only for the rows whose
// first key does not sort after the `leading`-th smallest one.
[[nodiscard]] Result<RowSet, EngineError> execute_order_by_leading(const CypherExecutor& executor,
                                                                   const OrderByClause& clause,
                                                                   RowSet input,
                                                                   std::uint64_t leading);
[[nodiscard]] Result<RowSet, EngineError> execute_skip(const CypherExecutor& executor,
                                                       const SkipClause& clause, RowSet input);
[[nodiscard]] Result<RowSet, EngineError> execute_limit(const CypherExecutor& executor,
                                                        const LimitClause& clause, RowSet input);

}  // namespace tarnel::engine::cypher
