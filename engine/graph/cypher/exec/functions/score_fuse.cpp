/*
 * Computes a weighted mean in one pass over the arguments, feeding each score into a running pair
 * of sums. The last argument decides the form of the call: a List supplies the weights, anything
 * else is itself a score of weight 1. Errors from evaluation or validation end the call at once.
 */
#include "engine/graph/cypher/exec/functions/score_fuse.h"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/exec/functions/family_support.h"

namespace tarnel::engine::cypher {
namespace {

using Args = std::span<const Expression>;

constexpr char kUsage[] =
    "score_fuse() takes 2 or more scores and an optional trailing weights list: score_fuse(s1, "
    "s2, … [, [w1, w2, …]])";

// `i` is zero-based and must be below the list's size, which score_fuse_call has checked; messages
// count from 1.
Result<double, EngineError> weight_at(const std::vector<Value>& weights, std::size_t i) {
  const std::optional<double> weight = number_of(weights[i]);
  if (!weight) {
    return std::unexpected(
        EngineError::execution(fmt::format("score_fuse(): weight {} must be a number, got {}",
                                           i + 1, value_type_name(weights[i].kind()))));
  }
  if (!std::isfinite(*weight) || *weight < 0.0) {
    return std::unexpected(EngineError::execution(
        fmt::format("score_fuse(): weight {} must be a finite number ≥ 0, got {}", i + 1,
                    shortest_float_text(*weight))));
  }
  return *weight;
}

// A score as a lane: none for an absent lane (Null, NaN, infinite).
Result<std::optional<double>, EngineError> lane(const Value& score, std::size_t position) {
  if (score.is_null()) return std::optional<double>{};
  const std::optional<double> number = number_of(score);
  if (!number) {
    return std::unexpected(EngineError::execution(
        fmt::format("score_fuse(): argument {} must be a number or null, got {}", position,
                    value_type_name(score.kind()))));
  }
  if (!std::isfinite(*number)) return std::optional<double>{};
  return number;
}

// A weight joins the divisor only together with its score, so absent lanes do not pull the mean
// down. Scores 0.8, Null and 0.4 with weights 1, 5 and 3 give (0.8 + 1.2) / 4 = 0.5.
struct Sums {
  double weighted = 0.0;
  double weights = 0.0;

  Status<EngineError> add(const Value& score, std::size_t position, double weight) {
    TARNEL_TRY(const std::optional<double> value, lane(score, position));
    if (value) {
      weighted += weight * *value;
      weights += weight;
    }
    return {};
  }

  [[nodiscard]] Value mean() const {
    // A zero divisor means that no lane was present or that the present ones all weigh zero, and
    // dividing would give NaN.
    return weights == 0.0 ? Value::null() : Value::float64(weighted / weights);
  }
};

}  // namespace

EvalResult score_fuse_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() < 2) return function_error(kUsage);
  TARNEL_TRY(Value last, evaluate_expression(ex, args.back(), row));
  Sums sums;
  if (last.kind() == ValueKind::List) {
    const std::size_t scores = args.size() - 1;
    // The weights list is not a score, so score_fuse(s1, [1]) passes the first size check and is
    // refused here.
    if (scores < 2) return function_error(kUsage);
    const std::vector<Value>& weights = last.as_list();
    if (weights.size() != scores) {
      return function_error(fmt::format(
          "score_fuse(): {} weights for {} scores — the weights list needs one entry per score, "
          "in the same order",
          weights.size(), scores));
    }
    for (std::size_t i = 0; i < scores; ++i) {
      TARNEL_TRY(const double weight, weight_at(weights, i));
      TARNEL_TRY(const Value score, evaluate_expression(ex, args[i], row));
      TARNEL_TRY_VOID(sums.add(score, i + 1, weight));
    }
    return sums.mean();
  }
  // The loop stops short of the last argument, whose value is already in `last`; it is added after
  // the loop so that it is not evaluated twice and error positions stay in order.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    TARNEL_TRY(const Value score, evaluate_expression(ex, args[i], row));
    TARNEL_TRY_VOID(sums.add(score, i + 1, 1.0));
  }
  TARNEL_TRY_VOID(sums.add(last, args.size(), 1.0));
  return sums.mean();
}

}  // namespace tarnel::engine::cypher
