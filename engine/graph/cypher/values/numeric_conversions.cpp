/*
 * Turns one value into a number by switching on its kind. Texts go through read_int64 or
 * read_float, and floats are range-checked before they are cast to an integer. The functions
 * differ in what they do with input that does not fit: value_to_integer clamps floats and reports
 * other failures as text, while the other two give Null.
 */
#include "engine/graph/cypher/values/numeric_conversions.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/values/value_coercions.h"

namespace tarnel::engine::cypher {
namespace {

// 2^63 as a double: the first float past the Int64 range.
constexpr double kTwoTo63 = 9223372036854775808.0;

}  // namespace

Result<std::int64_t, std::string> value_to_integer(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Int64:
      return value.as_int64();
    case ValueKind::Float64: {
      const double x = value.as_float64();
      // NaN fails both range comparisons below and would reach the cast, whose result is undefined
      // for it.
      if (std::isnan(x)) return std::int64_t{0};
      if (x >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
      // The bounds are uneven because -2^63 is a valid Int64 and 2^63 is not. Inside them the cast
      // drops the fraction, so -2.9 gives -2.
      if (x < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
      return static_cast<std::int64_t>(x);
    }
    case ValueKind::String:
      if (auto i = read_int64(value.as_string())) return *i;
      return std::unexpected(fmt::format("Cannot convert '{}' to integer", value.as_string()));
    default:
      return std::unexpected(fmt::format("Expected integer, got {}", debug_string(value)));
  }
}

Value value_to_float(const Value& value) {
  switch (value.kind()) {
    case ValueKind::UniqueId:
      return Value::float64(static_cast<double>(value.as_unique_id()));
    case ValueKind::Int64:
      // Above 2^53 neighbouring integers can share a float: 9007199254740993 becomes
      // 9007199254740992.0.
      return Value::float64(static_cast<double>(value.as_int64()));
    case ValueKind::Float64:
      return value;
    case ValueKind::String:
      if (auto f = read_float(value.as_string())) return Value::float64(*f);
      return Value::null();
    default:
      return Value::null();
  }
}

Value to_integer_value(const Value& value) {
  switch (value.kind()) {
    case ValueKind::UniqueId:
      return Value::int64(value.as_unique_id());
    case ValueKind::Int64:
      return value;
    case ValueKind::Float64: {
      const double x = value.as_float64();
      // The range is tested before the cast, which is undefined outside it. 1e19 gives Null here,
      // where value_to_integer gives the largest Int64.
      if (!std::isfinite(x) || x < -kTwoTo63 || x >= kTwoTo63) return Value::null();
      return Value::int64(static_cast<std::int64_t>(x));
    }
    case ValueKind::String:
      if (auto i = read_int64(value.as_string())) return Value::int64(*i);
      return Value::null();
    case ValueKind::Boolean:
      return Value::int64(value.as_boolean() ? 1 : 0);
    default:
      return Value::null();
  }
}

}  // namespace tarnel::engine::cypher
