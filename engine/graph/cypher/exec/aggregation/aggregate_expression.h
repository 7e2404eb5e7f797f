#pragma once
// The value of one aggregating RETURN or WITH item (or a part of it) over one group of rows.
//
// Aggregate calls are computed over the whole group (aggregate_functions.h); everything else is
// evaluated against the group's evaluation row: its first row, or an empty row for an empty
// group. Operators, indexes and slices combine the parts directly. A scalar function over
// aggregates sees only its evaluated arguments, bound as the hidden variables "__agg_arg_{i}" of
// a fresh row. Other constructs that hold aggregates (CASE, list and map literals, comprehension
// sources, map projections, comparisons, property access on an expression) are rewritten: each
// aggregating part is computed first and bound in a copy of the first row as "__nested_agg_{n}",
// then the rewritten construct is evaluated there, so every aggregate in it is computed whether
// or not the evaluation uses it (both branches of a CASE). Kinds outside that list (NOT, reduce,
// list quantifiers, ...) are evaluated unchanged against the first row.
//
// Thread safety: no shared state beyond the aggregate functions' work budget.

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/exec/aggregation/aggregate_functions.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

[[nodiscard]] Result<Value, EngineError> evaluate_aggregate_expression(
    const CypherExecutor& executor, const Expression& expression, RowGroup group);

// The rewrite of an aggregate-holding construct, evaluated against a copy of the first row.
[[nodiscard]] Result<Value, EngineError> evaluate_with_nested_aggregates(
    const CypherExecutor& executor, const Expression& expression, RowGroup group);

}  // namespace tarnel::engine::cypher
