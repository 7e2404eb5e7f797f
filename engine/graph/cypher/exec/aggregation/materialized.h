#pragma once
// Grouped aggregation of a RETURN or WITH whose items contain aggregate calls, over every row
// that reaches the clause.
//
// Items without an aggregate are the grouping keys; the others are computed per group
// (aggregate_expression.h), in one pass per group when all of them are simple (single_pass.h).
// Without keys the result is exactly one row, also over no input. Keys compare with `value_eq`:
// Int64 1 and Float64 1.0 are two groups, every NaN is one, -0.0 and 0.0 are one. Groups come out
// in the order of their earliest row; each output row holds the key values and aggregate values
// under the item column names, plus the node, edge and path bindings of the group's earliest row
// that the key items mention (so WITH n, count(*) keeps n), and those of `carry_names` (the names
// a sort after the clause reads) that a key item mentions and no column holds, with their values
// (so RETURN n + 1, count(*) ORDER BY n sorts by the group's n).
//
// A key of the form n.p over a bound node groups by the node first and reads the property once
// per node; groups of different nodes with equal values then merge, the first node's rows before
// the second's. A `group_limit_hint` keeps the first groups only; without a property key, rows of
// further groups are skipped while scanning. The output rows are built on the query pool from
// 5,000 input rows (20,000 when every key is a property of a bound node) when parallel work is
// allowed. DISTINCT drops later output rows equal in every column.

#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/query_result.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

[[nodiscard]] Result<RowSet, EngineError> aggregate_materialized(
    const CypherExecutor& executor, const ReturnClause& clause, RowSet input,
    std::span<const std::string> carry_names = {});

}  // namespace tarnel::engine::cypher
