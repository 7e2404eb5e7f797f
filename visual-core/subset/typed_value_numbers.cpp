#include "visual-core/subset/typed_value_numbers.h"

#include <cmath>
#include <compare>
#include <limits>
#include <string_view>

#include "engine/base/number_text.h"
#include "engine/datatypes/value_compare.h"

namespace tarnel::visual {

namespace {

std::optional<std::int64_t> unique_id_reading(std::string_view digits) {
  // Only a plus sign: a unique id is never negative, and "-0" is not a unique id either.
  if (!digits.empty() && digits.front() == '-') return std::nullopt;
  const std::optional<std::int64_t> value = engine::read_signed_integer(digits);
  if (!value || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return value;
}

NumericOrder numeric_order_of(std::partial_ordering order) {
  if (order == std::partial_ordering::less) return NumericOrder::Less;
  if (order == std::partial_ordering::greater) return NumericOrder::Greater;
  if (order == std::partial_ordering::equivalent) return NumericOrder::Equal;
  return NumericOrder::NotComparable;
}

}  // namespace

std::optional<TypedNumber> typed_value_as_number(const TypedValue& value) {
  if (const auto* id = value.as<TypedValue::UniqueId>()) {
    if (auto reading = unique_id_reading(id->digits)) return TypedNumber{*reading};
    return std::nullopt;
  }
  if (const auto* integer = value.as<TypedValue::Int64>()) {
    if (auto reading = engine::read_signed_integer(integer->digits)) return TypedNumber{*reading};
    return std::nullopt;
  }
  if (const auto* number = value.as<TypedValue::Float64>()) {
    if (std::isfinite(number->value)) return TypedNumber{number->value};
  }
  return std::nullopt;
}

NumericOrder typed_number_cmp(const TypedNumber& a, const TypedNumber& b) {
  const auto* ai = std::get_if<std::int64_t>(&a);
  const auto* bi = std::get_if<std::int64_t>(&b);
  if (ai && bi) return numeric_order_of(*ai <=> *bi);
  if (!ai && !bi) return numeric_order_of(std::get<double>(a) <=> std::get<double>(b));
  // `cmp_float_with_i64` orders the float relative to the integer, exactly.
  if (bi) return numeric_order_of(engine::cmp_float_with_i64(*bi, std::get<double>(a)));
  return numeric_order_of(0 <=> engine::cmp_float_with_i64(*ai, std::get<double>(b)));
}

NumericOrder typed_value_numeric_cmp(const TypedValue& a, const TypedValue& b) {
  const std::optional<TypedNumber> x = typed_value_as_number(a);
  if (!x) return NumericOrder::NotComparable;
  const std::optional<TypedNumber> y = typed_value_as_number(b);
  if (!y) return NumericOrder::NotComparable;
  return typed_number_cmp(*x, *y);
}

bool typed_value_eq(const TypedValue& a, const TypedValue& b) {
  // The member-wise equality of the record is exactly this rule: the variant index first, texts by
  // bytes, doubles by `==` (so NaN equals nothing and -0.0 equals 0.0), nested values in order.
  return a == b;
}

}  // namespace tarnel::visual
