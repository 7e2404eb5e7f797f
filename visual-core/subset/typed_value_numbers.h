#pragma once
// The numeric and equality rules the subset predicates apply to typed values.
//
// A numeric reading exists for a unique id (its digits as an unsigned 32-bit integer, an optional
// "+"), an int64 (its digits as a signed 64-bit integer, an optional sign) and a finite float64;
// every other kind, an empty text, a lone sign, another character or an overflow has none. Integers
// and floats compare exactly: the integer never becomes a double.
//
// Equality is per kind: the same kind and an equal payload, texts byte for byte, floats and point
// coordinates by numeric equality (NaN equals nothing), lists and maps element by element. An int64
// never equals a float64, whatever their values.
//
// Pure functions.

#include <cstdint>
#include <optional>
#include <variant>

#include "visual-core/model/typed_value.h"

namespace tarnel::visual {

using TypedNumber = std::variant<std::int64_t, double>;

[[nodiscard]] std::optional<TypedNumber> typed_value_as_number(const TypedValue& value);

enum class NumericOrder : std::uint8_t { Less, Equal, Greater, NotComparable };

// The order of `a` relative to `b`; not comparable when either has no numeric reading.
[[nodiscard]] NumericOrder typed_value_numeric_cmp(const TypedValue& a, const TypedValue& b);
[[nodiscard]] NumericOrder typed_number_cmp(const TypedNumber& a, const TypedNumber& b);

[[nodiscard]] bool typed_value_eq(const TypedValue& a, const TypedValue& b);

}  // namespace tarnel::visual
