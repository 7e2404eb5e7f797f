#pragma once
// The inline numeric functions of the dispatcher: abs, ceil, ceiling, floor, round, sqrt, sign,
// log, ln, log10, exp, the trigonometric functions, cot, haversin, degrees, radians, toInteger,
// toInt and toFloat (one argument each; round takes an optional precision), pow and power, atan2
// (exactly two) and pi (none, any given are ignored).
//
// An argument counts as a number when it is a UniqueId, an Int64 or a Float64; Null and every
// other kind give Null, never an error. Errors are kept for a missing argument ("{}() requires
// at least one argument"), a wrong count for pow and atan2, and abs of the smallest Int64.
// Only the arguments a function reads are evaluated.

#include <span>
#include <string_view>

#include "engine/graph/cypher/exec/functions/function_dispatch.h"

namespace tarnel::engine::cypher {

// None when `name` is not an inline numeric function.
[[nodiscard]] FamilyOutcome inline_numeric_function(const CypherExecutor& executor,
                                                    std::string_view name,
                                                    std::span<const Expression> args,
                                                    const ResultRow& row);

// `x` rounded to `precision` decimal places (negative: to tens, hundreds, ...), halves away from
// zero; `precision` is clamped to [-309, 324] by the caller.
[[nodiscard]] double round_to_precision(double x, int precision);

}  // namespace tarnel::engine::cypher
