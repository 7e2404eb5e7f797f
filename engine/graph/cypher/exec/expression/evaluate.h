#pragma once
// The expression evaluator: every value a query computes (RETURN and WITH items, comparison
// operands, ORDER BY keys, aggregate arguments, UNWIND lists, SET values, function arguments,
// constant folding) comes from `evaluate_expression` over one row and the run's executor.
//
// Evaluation goes left to right and the first error is the result: nothing after it is evaluated
// and no partial value is left behind. Missing data is never an error: unbound variables,
// removed nodes, absent properties and out-of-range indexes give Null. The errors of the
// operators, predicates and property reads pass through unchanged, as the execution error of the
// run.
//
// The evaluator keeps no state. It reads the row, the parameters and the graph; where an
// expression binds a variable of its own (comprehensions, quantifiers, reduce) it works on a
// private copy of the row. Recursion follows the tree on the thread's own stack, bounded by the
// parser's nesting limit.
//
// Thread safety: re-entrant; rows may be evaluated on many threads at once against one executor.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/exec/expression/operators.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

class CypherExecutor;

using EvalResult = Result<Value, EngineError>;

[[nodiscard]] EvalResult evaluate_expression(const CypherExecutor& executor,
                                             const Expression& expression, const ResultRow& row);

// `left`, then `right` (never evaluated after an error of `left`), then the operator.
[[nodiscard]] EvalResult evaluate_binary_operator(const CypherExecutor& executor,
                                                  const Expression& left, const Expression& right,
                                                  const ResultRow& row, BinaryOperator op);

// Evaluates each (column, expression) item against the row and, when all succeed, makes these
// the row's projected values in item order (a repeated column keeps its first position and its
// last value); node, edge and path bindings stay. On an error the row is left unchanged.
[[nodiscard]] Status<EngineError> eval_return_items(
    std::span<const std::pair<std::string, Expression>> items, const CypherExecutor& executor,
    ResultRow& row);

// The value of a live node; none when the index does not resolve. Its property map is the one
// every other value of the run that holds the node shares (the executor's node values).
[[nodiscard]] Result<std::optional<NodeValue>, EngineError> node_value_of_index(
    const CypherExecutor& executor, std::uint32_t node);

// Element `i` of a list (negative counting from the end) or of a list-shaped text; Null when out
// of range and for every other kind.
[[nodiscard]] Value index_value_by_integer(const Value& value, std::int64_t i);

// A scalar function call: the one way out of the evaluator to the function families. Declared
// here and defined by the dispatcher in exec/functions/function_dispatch.cpp, which stands above
// the evaluator.
[[nodiscard]] EvalResult call_scalar_function(const CypherExecutor& executor, std::string_view name,
                                              std::span<const Expression> args,
                                              const ResultRow& row);

// COUNT { } (exec/subquery/count_subquery.h): declared here and defined with the subqueries,
// which stand above the evaluator.
[[nodiscard]] EvalResult evaluate_count_subquery(const CypherExecutor& executor,
                                                 const Expression::CountSubquery& count,
                                                 const ResultRow& row);

}  // namespace tarnel::engine::cypher
