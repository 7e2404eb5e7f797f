/*
 * Evaluates the scalar math functions, dispatching on the exact lower-case name. One-argument
 * names go through unary_call, which evaluates the argument, handles the functions that care about
 * the value's kind, and passes the rest to unary as a plain double. Input that is not a number
 * generally gives Null, whereas wrong argument counts and an integer overflow in abs give errors.
 * Rounding to a given number of digits is done by round_to_precision, whose limits precision_of
 * clamps to.
 */
#include "engine/graph/cypher/exec/functions/numeric.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>

#include "engine/graph/cypher/exec/functions/family_support.h"
#include "engine/graph/cypher/values/numeric_conversions.h"

namespace tarnel::engine::cypher {
namespace {

EvalResult fail(std::string message) {
  return std::unexpected(EngineError::execution(std::move(message)));
}

// Halves away from zero: the largest double below one half, with the value's sign, is added
// before truncating, so 0.49999999999999994 itself rounds to 0.
double round_half_away(double x) { return std::trunc(x + std::copysign(0.49999999999999994, x)); }

Value float_or_null(std::optional<double> x) { return x ? Value::float64(*x) : Value::null(); }

// Reduces any precision value to -309 through 324, the two ends at which round_to_precision
// answers without scaling. Int64 -1000 becomes -309 and Float64 2.7 becomes 2. A precision of
// another kind, Null included, counts as 0.
int precision_of(const Value& v) {
  constexpr int kLowest = -309;
  constexpr int kHighest = 324;
  if (v.kind() == ValueKind::Int64) {
    const std::int64_t p = v.as_int64();
    if (p < -308) return kLowest;
    if (p > kHighest) return kHighest;
    return static_cast<int>(p);
  }
  if (v.kind() == ValueKind::Float64) {
    const double p = v.as_float64();
    // NaN passes through clamp unchanged, and casting it to int would be undefined.
    if (std::isnan(p)) return 0;
    // Clamping comes before the cast so that infinities and huge values are in int range when
    // converted.
    return static_cast<int>(std::clamp(p, double{kLowest}, double{kHighest}));
  }
  return 0;
}

// One-argument functions over a number, each giving a Float64 or Null.
std::optional<double> unary(std::string_view name, double x) {
  if (name == "ceil" || name == "ceiling") return std::ceil(x);
  if (name == "floor") return std::floor(x);
  if (name == "round") return round_half_away(x);
  // For sqrt and the logarithms the comparison also turns away NaN, so sqrt(-1), log(0) and a NaN
  // input all give Null. asin and acos have no such test and return NaN as a Float64 outside -1 to
  // 1.
  if (name == "sqrt") return x >= 0 ? std::optional(std::sqrt(x)) : std::nullopt;
  if (name == "log" || name == "ln") return x > 0 ? std::optional(std::log(x)) : std::nullopt;
  if (name == "log10") return x > 0 ? std::optional(std::log10(x)) : std::nullopt;
  if (name == "exp") return std::exp(x);
  if (name == "sin") return std::sin(x);
  if (name == "cos") return std::cos(x);
  if (name == "tan") return std::tan(x);
  if (name == "asin") return std::asin(x);
  if (name == "acos") return std::acos(x);
  if (name == "atan") return std::atan(x);
  if (name == "cot") return 1.0 / std::tan(x);
  if (name == "haversin") return (1.0 - std::cos(x)) * 0.5;
  if (name == "degrees") return x * 57.29577951308232;
  // Reached by any name not matched above, so a name added to kUnaryNames needs its own branch
  // here or in unary_call, or it would be computed as radians.
  return x * 0.017453292519943295;  // radians
}

constexpr std::string_view kUnaryNames[] = {
    "abs",  "ceil",  "ceiling",  "floor",   "round",   "sqrt",      "sign",  "log",
    "ln",   "log10", "exp",      "sin",     "cos",     "tan",       "asin",  "acos",
    "atan", "cot",   "haversin", "degrees", "radians", "tointeger", "toint", "tofloat"};

bool is_unary_name(std::string_view name) {
  return std::find(std::begin(kUnaryNames), std::end(kUnaryNames), name) != std::end(kUnaryNames);
}

EvalResult abs_of(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Int64:
      // The smallest Int64 has no positive counterpart: negating -9223372036854775808 would exceed
      // the maximum by one, which is undefined for signed integers.
      if (v.as_int64() == std::numeric_limits<std::int64_t>::min()) {
        return fail("Integer overflow in abs()");
      }
      return Value::int64(v.as_int64() < 0 ? -v.as_int64() : v.as_int64());
    case ValueKind::Float64:
      return Value::float64(std::fabs(v.as_float64()));
    case ValueKind::UniqueId:
      return Value::float64(static_cast<double>(v.as_unique_id()));
    default:
      return Value::null();
  }
}

EvalResult sign_of(const Value& v) {
  const std::optional<double> x = number_of(v);
  if (!x) return Value::null();
  // NaN fails both comparisons and gives 0.
  return Value::int64(*x > 0 ? 1 : (*x < 0 ? -1 : 0));
}

EvalResult round_with_precision(const CypherExecutor& ex, double x, const Expression& precision,
                                const ResultRow& row) {
  TARNEL_TRY(const Value p, evaluate_expression(ex, precision, row));
  return Value::float64(round_to_precision(x, precision_of(p)));
}

EvalResult unary_call(const CypherExecutor& ex, std::string_view name,
                      std::span<const Expression> args, const ResultRow& row) {
  // Only a missing argument is an error; surplus arguments are neither counted nor evaluated,
  // apart from the second one of round.
  if (args.empty()) return fail(fmt::format("{}() requires at least one argument", name));
  TARNEL_TRY(const Value v, evaluate_expression(ex, args[0], row));
  // These names are handled before number_of because they need the original Value: abs keeps Int64
  // as Int64, and the conversions must also see input that is not a number.
  if (name == "abs") return abs_of(v);
  if (name == "sign") return sign_of(v);
  if (name == "tointeger" || name == "toint") return to_integer_value(v);
  if (name == "tofloat") return value_to_float(v);
  const std::optional<double> x = number_of(v);
  if (!x) return Value::null();
  // The precision is evaluated only once the first argument has proved to be a number, so an error
  // in it does not surface when that argument gives Null.
  if (name == "round" && args.size() >= 2) return round_with_precision(ex, *x, args[1], row);
  return float_or_null(unary(name, *x));
}

// pow/power and atan2: exactly two arguments, both evaluated, a Float64 of two numbers else Null.
EvalResult binary_call(const CypherExecutor& ex, std::string_view name,
                       std::span<const Expression> args, const ResultRow& row) {
  const bool is_pow = name != "atan2";
  if (args.size() != 2) {
    return fail(is_pow ? "pow() requires 2 arguments: base, exponent"
                       : "atan2() requires 2 arguments: atan2(y, x)");
  }
  // Both arguments are evaluated before either is tested, so an error in the second is reported
  // even if the first is not a number.
  TARNEL_TRY(const Value a, evaluate_expression(ex, args[0], row));
  TARNEL_TRY(const Value b, evaluate_expression(ex, args[1], row));
  const std::optional<double> x = number_of(a);
  const std::optional<double> y = number_of(b);
  if (!x || !y) return Value::null();
  return Value::float64(is_pow ? std::pow(*x, *y) : std::atan2(*x, *y));
}

}  // namespace

// Scales x, rounds to an integer and scales back. With precision 1, 1.25 becomes 12.5, then 13,
// then 1.3; with precision -2, 1250 becomes 12.5, then 13, then 1300.
double round_to_precision(double x, int precision) {
  if (!std::isfinite(x)) return x;
  if (precision >= 324) return x;
  // Must come before the scaling below: at -309 the factor 10^309 would be infinite, and zero
  // times infinity is NaN. The zero keeps the sign of x.
  if (precision < -308) return std::copysign(0.0, x);
  if (precision < 0) {
    const double c = std::pow(10.0, -precision);
    return round_half_away(x / c) * c;
  }
  // The scale is split in two because a double cannot hold 10^309 or more. Precision 310 gives c =
  // 1e308 and d = 100; up to 308, d is 1.
  const double c = std::pow(10.0, std::min(precision, 308));
  const double d = std::pow(10.0, std::max(precision - 308, 0));
  const double y = x * c * d;
  // If scaling overflows, x is too large to have digits at that position, so it is returned as is:
  // 1e300 with precision 20 would need 1e320.
  if (!std::isfinite(y)) return x;
  return round_half_away(y) / d / c;
}

// None tells the dispatcher that the name is not in this family, which differs from a Null result
// or an error. pi ignores any arguments without evaluating them.
FamilyOutcome inline_numeric_function(const CypherExecutor& executor, std::string_view name,
                                      std::span<const Expression> args, const ResultRow& row) {
  if (is_unary_name(name)) return unary_call(executor, name, args, row);
  if (name == "pow" || name == "power" || name == "atan2") {
    return binary_call(executor, name, args, row);
  }
  if (name == "pi") return EvalResult(Value::float64(std::numbers::pi));
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher
