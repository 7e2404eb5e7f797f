#pragma once
// Unary minus on an evaluated value, shared by the evaluator and the scan-time evaluator.

#include <string>

#include "engine/base/result.h"
#include "engine/datatypes/value.h"

namespace tarnel::engine::cypher {

// -a: integers checked ("Integer overflow in negation: -(-9223372036854775808) is outside the
// 64-bit integer range"), floats negated, everything else Null.
[[nodiscard]] Result<Value, std::string> value_negate(const Value& operand);

}  // namespace tarnel::engine::cypher
