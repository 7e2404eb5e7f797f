#pragma once
// The scalar-function dispatcher: every function call that the evaluator does not answer from an
// aggregate already computed for the row comes here with its name and its unevaluated arguments.
//
// The call is offered to the function families in one fixed order: strings, the inline numeric
// functions, the inline temporal functions, then graph, collection, spatial, timeseries, vector
// and utility. Each family answers that the name is not its own, or the call's value or error;
// the first answer is the result, and a name no family claims fails with "Unknown function: {}".
// A family evaluates only the arguments it needs, left to right, through the evaluator, and
// checks its arity before evaluating any. Names arrive as the parser stores them: ASCII letters
// lower-cased, without the "tarnel." prefix; they are compared byte for byte.
//
// Thread safety: re-entrant and without state; rows may be evaluated on many threads at once.

#include <optional>
#include <span>
#include <string_view>

#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// What a family answers for one call: none when the name is not the family's own, else the
// call's value or error.
using FamilyOutcome = std::optional<EvalResult>;

// The shape every family's entry shares: (executor, lower-case name, arguments, row).
using FunctionFamily = FamilyOutcome (*)(const CypherExecutor& executor, std::string_view name,
                                         std::span<const Expression> args, const ResultRow& row);

// `call_scalar_function`, the dispatcher's entry, is declared with the evaluator (evaluate.h).

}  // namespace tarnel::engine::cypher
