#pragma once
// Validity intervals: valid_at(entity, date, from_field, to_field) and
// valid_during(entity, start, end, from_field, to_field) of the utility family.
//
// An entity keeps its interval in two properties named by the caller. Both bounds are closed; a
// bound that reads as Null (absent, or the variable not bound) is open. Bounds are compared with
// the predicates' comparison, so dates, numbers and texts all work; a comparison that is not true
// (a Null date, kinds that do not compare) fails the test. The result is always a Boolean.

#include <span>

#include "engine/graph/cypher/exec/functions/function_dispatch.h"

namespace tarnel::engine::cypher {

[[nodiscard]] EvalResult valid_at_call(const CypherExecutor& executor,
                                       std::span<const Expression> args, const ResultRow& row);

[[nodiscard]] EvalResult valid_during_call(const CypherExecutor& executor,
                                           std::span<const Expression> args, const ResultRow& row);

}  // namespace tarnel::engine::cypher
