#pragma once
// A RETURN or WITH whose items include window functions (row_number, rank and dense_rank with an
// OVER clause). The ordinary items are projected row by row as in plain projection (from 4,096
// rows on the query pool); then every window item is numbered over partitions of all rows at once
// and written into each row as an Int64. Row order never changes: the window's ORDER BY decides
// the numbers, not the output order.
//
// Rows share a partition when their partition texts are equal (partition_text.h), so the text
// "1" and the integer 1 share one while 1 and 1.0 do not. Within a partition rows sort stably by
// the total value order, reversed for DESC; Null is the greatest value, so it comes last
// ascending and first descending whatever NULLS says. rank and dense_rank advance where any key
// differs from the previous row's under `value_eq`, so 1 and 1.0 take different ranks although
// they sort as equal. Keys and partition values that fail to evaluate count as Null.
//
// DISTINCT runs after the window values are written, so they take part.

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/query_result.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

[[nodiscard]] Result<RowSet, EngineError> evaluate_window(const CypherExecutor& executor,
                                                          const ReturnClause& clause, RowSet input);

}  // namespace tarnel::engine::cypher
