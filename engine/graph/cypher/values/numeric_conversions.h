#pragma once
// Numbers among values, and conversions of one value into a number: the strict one of range()
// bounds, which fails with a message, and the lenient ones of toInteger() and toFloat(), which give
// Null instead.
//
// Texts are read whole: no surrounding blanks, no partial reads. Pure functions.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/base/result.h"
#include "engine/datatypes/value.h"

namespace tarnel::engine::cypher {

// UniqueId, Int64 or Float64.
[[nodiscard]] inline bool value_is_number(const Value& v) {
  const ValueKind k = v.kind();
  return k == ValueKind::UniqueId || k == ValueKind::Int64 || k == ValueKind::Float64;
}

// Requires: value_is_number(v). The value as a double (integers may round).
[[nodiscard]] inline double number_as_double(const Value& v) {
  switch (v.kind()) {
    case ValueKind::UniqueId:
      return static_cast<double>(v.as_unique_id());
    case ValueKind::Int64:
      return static_cast<double>(v.as_int64());
    default:
      return v.as_float64();
  }
}

// The number a value stands for; none for Null and every non-number.
[[nodiscard]] inline std::optional<double> number_of(const Value& v) {
  if (!value_is_number(v)) return std::nullopt;
  return number_as_double(v);
}

// Int64 itself; Float64 truncated toward zero (NaN gives 0, values beyond the 64-bit range
// saturate); a text of an optional sign and decimal digits within range; else "Cannot convert
// '{}' to integer" for a text and "Expected integer, got {}" (the debug form) for any other kind.
[[nodiscard]] Result<std::int64_t, std::string> value_to_integer(const Value& value);

// Float64 or Null: a UniqueId or Int64 as its float, a Float64 itself, a text read as a decimal
// float (exponents, inf, infinity and nan in any letter case), Null for every other value.
[[nodiscard]] Value value_to_float(const Value& value);

// Int64 or Null: a UniqueId or Int64 as its integer; a finite Float64 within [-2^63, 2^63)
// truncated toward zero; a text of an optional sign and decimal digits within range; a Boolean as
// 1 or 0; Null for every other value and every text or float out of range.
[[nodiscard]] Value to_integer_value(const Value& value);

}  // namespace tarnel::engine::cypher
