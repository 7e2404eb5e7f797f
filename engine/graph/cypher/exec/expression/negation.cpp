/*
 * Negates an integer or float value and reports the single integer that cannot be negated as an
 * error text.
 */
#include "engine/graph/cypher/exec/expression/negation.h"

#include <fmt/format.h>

#include <cstdint>
#include <limits>

namespace tarnel::engine::cypher {

Result<Value, std::string> value_negate(const Value& operand) {
  if (operand.kind() == ValueKind::Int64) {
    // The largest integer is 9223372036854775807, one short of this operand's magnitude, so
    // negating it would be signed overflow, which is undefined.
    if (operand.as_int64() == std::numeric_limits<std::int64_t>::min()) {
      return std::unexpected(
          fmt::format("Integer overflow in negation: -({}) is outside the 64-bit integer range",
                      operand.as_int64()));
    }
    return Value::int64(-operand.as_int64());
  }
  if (operand.kind() == ValueKind::Float64) return Value::float64(-operand.as_float64());
  return Value::null();
}

}  // namespace tarnel::engine::cypher
