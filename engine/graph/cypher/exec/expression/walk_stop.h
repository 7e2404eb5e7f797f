#pragma once
// The stop conditions read before a walk over a large nested value.
//
// Loops over rows and list elements read the deadline and the cancel flag once per 4,096 steps;
// an equality or a text form of a nested value is one step of such a loop, yet may walk millions
// of values (a map that holds one map twice is expanded in full). So an operation about to walk
// values that expand to more than 4,096 reads the stop conditions itself; a smaller walk costs no
// more than the loop's own steps and reads nothing.

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The time-out or cancellation error when `a` and `b` together expand past 4,096 values and a
// stop condition holds.
[[nodiscard]] Status<EngineError> check_stop_before_walk(const CypherExecutor& executor,
                                                         const Value& a, const Value& b = Value());

}  // namespace tarnel::engine::cypher
