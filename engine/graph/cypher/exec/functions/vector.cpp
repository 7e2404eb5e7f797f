/*
 * Computes dot, cosine and norm over lists of numbers. Each argument is first evaluated into an
 * optional list of values, and its elements are converted to double one by one inside the summing
 * loop. A Null argument therefore gives a Null result before any element is checked, while a wrong
 * element type surfaces only once the loop reaches it.
 */
#include "engine/graph/cypher/exec/functions/vector.h"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "engine/base/white_space.h"
#include "engine/graph/cypher/exec/functions/family_support.h"
#include "engine/graph/cypher/values/value_coercions.h"

namespace tarnel::engine::cypher {
namespace {

using Args = std::span<const Expression>;

// A vector argument's elements; none for Null.
using Elements = std::optional<std::vector<Value>>;

// An empty optional stands for Null and differs from an empty list, which is a vector of length
// zero. `name` and `which` serve only the messages.
Result<Elements, EngineError> vector_argument(const CypherExecutor& ex, std::string_view name,
                                              std::string_view which, const Expression& arg,
                                              const ResultRow& row) {
  TARNEL_TRY(Value v, evaluate_expression(ex, arg, row));
  switch (v.kind()) {
    case ValueKind::Null:
      return Elements{};
    case ValueKind::List:
      return Elements{std::move(v.mutable_list())};
    case ValueKind::String: {
      const std::string_view text = trim_white_space(v.as_string());
      // Only the outer brackets are checked: ' [1, 2] ' is accepted and '1, 2' is an error. What
      // stands between them is judged later by element().
      if (!text.empty() && text.front() == '[' && text.back() == ']') {
        return Elements{value_to_list(v)};
      }
      return std::unexpected(EngineError::execution(fmt::format(
          "{}(): {} argument must be a list of numbers, got a string that is not a bracketed list",
          name, which)));
    }
    default:
      return std::unexpected(
          EngineError::execution(fmt::format("{}(): {} argument must be a list of numbers, got {}",
                                             name, which, value_type_name(v.kind()))));
  }
}

// The index in the message counts from 0. Integers beyond 2^53 in magnitude may be rounded by the
// conversion to double.
Result<double, EngineError> element(std::string_view name, std::string_view which,
                                    const std::vector<Value>& items, std::size_t i) {
  const Value& v = items[i];
  if (v.kind() == ValueKind::Int64) return static_cast<double>(v.as_int64());
  if (v.kind() == ValueKind::Float64) return v.as_float64();
  return std::unexpected(
      EngineError::execution(fmt::format("{}(): {} vector element {} must be a number, got {}",
                                         name, which, i, value_type_name(v.kind()))));
}

EvalResult pair_call(const CypherExecutor& ex, std::string_view name, Args args,
                     const ResultRow& row) {
  if (args.size() != 2)
    return function_error(fmt::format("{0}() requires 2 arguments: {0}(a, b)", name));
  TARNEL_TRY(const Elements a, vector_argument(ex, name, "first", args[0], row));
  TARNEL_TRY(const Elements b, vector_argument(ex, name, "second", args[1], row));
  // Both arguments are evaluated first, so a bad second argument is still an error when the first
  // is Null. The length check below needs both lists to be present.
  if (!a || !b) return Value::null();
  if (a->size() != b->size()) {
    return function_error(fmt::format("{}(): vectors must have the same length, got {} and {}",
                                      name, a->size(), b->size()));
  }
  double dot = 0.0;
  double squares_a = 0.0;
  double squares_b = 0.0;
  for (std::size_t i = 0; i < a->size(); ++i) {
    TARNEL_TRY(const double x, element(name, "first", *a, i));
    TARNEL_TRY(const double y, element(name, "second", *b, i));
    dot += x * y;
    squares_a += x * x;
    squares_b += y * y;
  }
  if (name == "dot") return Value::float64(dot);
  const double product = squares_a * squares_b;
  // Zero when either vector is all zeros or both are empty; the angle is undefined there, and the
  // division is avoided. Otherwise, [3, 4] and [4, 3] give dot 24 and product 25 * 25 = 625, so
  // the cosine is 24 / 25 = 0.96.
  if (product == 0.0) return Value::null();
  const double cosine = dot / std::sqrt(product);
  // A NaN element passes the zero test, since NaN equals nothing, and is turned into Null here.
  // dot has already returned its sum without such a check.
  return std::isfinite(cosine) ? Value::float64(cosine) : Value::null();
}

EvalResult norm_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 1) return function_error("norm() requires 1 argument: norm(a)");
  TARNEL_TRY(const Elements a, vector_argument(ex, "norm", "first", args[0], row));
  if (!a) return Value::null();
  // [3, 4] adds up to 25 and gives 5; an empty list skips the loop and gives 0, not Null.
  double squares = 0.0;
  for (std::size_t i = 0; i < a->size(); ++i) {
    TARNEL_TRY(const double x, element("norm", "first", *a, i));
    squares += x * x;
  }
  return Value::float64(std::sqrt(squares));
}

}  // namespace

FamilyOutcome vector_function(const CypherExecutor& executor, std::string_view name, Args args,
                              const ResultRow& row) {
  if (name == "dot" || name == "cosine") return pair_call(executor, name, args, row);
  if (name == "norm") return norm_call(executor, args, row);
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher
