/*
 * Computes one aggregate over a complete group of rows in a single call. evaluate_aggregate_call
 * picks the computation by name, and for_each_value is the shared row loop that filters,
 * deduplicates and hands values to a callback; a failure in either ends the aggregate. Average,
 * median, variance and percentiles first gather the group's numbers as doubles and then work on
 * that vector, while sum, min, max, collect and mode fold values as they arrive. count runs its
 * own loop, since bound nodes and relationships need no evaluation there.
 */
#include "engine/graph/cypher/exec/aggregation/aggregate_functions.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/expression/operators.h"
#include "engine/graph/cypher/exec/work_budget.h"
#include "engine/graph/cypher/values/list_footprint.h"
#include "engine/graph/cypher/values/numeric_conversions.h"

namespace tarnel::engine::cypher {

namespace {

using ValueSet = std::unordered_set<Value, ValueHash, ValueEq>;

// Calls `take(value)` for each argument value that passes `keep` and, with DISTINCT, occurs for
// the first time; tests the stop conditions before every row.
template <class Keep, class Take>
Status<EngineError> for_each_value(const CypherExecutor& executor, const Expression& argument,
                                   RowGroup group, bool distinct, Keep keep, Take take) {
  // Stays empty without DISTINCT, so plain aggregates do no hashing and hold no copies.
  ValueSet seen;
  for (std::size_t j = 0; j < group.size(); ++j) {
    TARNEL_TRY_VOID(check_stop(executor, j));
    TARNEL_TRY(Value value, evaluate_expression(executor, argument, *group[j]));
    if (!keep(value)) continue;
    // The set takes a copy, because the original is moved into `take` on the next line. For 2, 2,
    // 3 the second insert fails and `take` sees 2 and 3.
    if (distinct && !seen.insert(value).second) continue;
    TARNEL_TRY_VOID(take(std::move(value)));
  }
  return {};
}

auto non_null = [](const Value& v) { return !v.is_null(); };

// A typed success for short callbacks: a lambda whose only return is `{}` has no type to deduce.
Status<EngineError> ok() { return {}; }

// IEEE 754 total order: negative NaNs, -inf, negatives, -0.0, +0.0, positives, +inf, NaNs.
void sort_floats(std::vector<double>& values) {
  // Read as signed integers, the bit patterns of positive doubles already sort by value, but those
  // of negative ones sort backwards. For a set sign bit the two shifts build a mask of the lower
  // 63 bits, so the xor reverses the negatives; for a clear one the mask is zero.
  auto key = [](double x) {
    auto bits = std::bit_cast<std::int64_t>(x);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  };
  // std::sort needs a strict weak order, which `<` on doubles stops being once a NaN is present;
  // the integer keys order every bit pattern.
  std::sort(values.begin(), values.end(), [&](double a, double b) { return key(a) < key(b); });
}

double sum_in_order(const std::vector<double>& values) {
  // Negative zero is the exact identity of addition: a sum of only -0.0 values stays -0.0, where a
  // start of +0.0 would change its sign.
  double total = -0.0;
  for (double x : values) total += x;
  return total;
}

Result<Value, EngineError> average(const std::vector<double>& values) {
  // Without this the division would be -0.0 / 0, which is NaN.
  if (values.empty()) return Value::null();
  return Value::float64(sum_in_order(values) / static_cast<double>(values.size()));
}

// Works on its own vector because sorting reorders it. For 1, 2, 3, 10 the middle pair sits at
// positions 1 and 2 and gives 2.5; for three values position 1 is returned as it is.
Result<Value, EngineError> median(std::vector<double> values) {
  if (values.empty()) return Value::null();
  sort_floats(values);
  std::size_t n = values.size();
  if (n % 2 == 1) return Value::float64(values[n / 2]);
  return Value::float64((values[n / 2 - 1] + values[n / 2]) * 0.5);
}

// The sample variance, or none for fewer than two values.
std::optional<double> sample_variance(const std::vector<double>& values) {
  if (values.size() < 2) return std::nullopt;
  double n = static_cast<double>(values.size());
  // The mean must be complete before the deviations are taken. Values 1, 3, 5 have mean 3 and
  // squared deviations summing to 8; divided by n - 1 = 2, the variance is 4.
  double mean = sum_in_order(values) / n;
  double s = -0.0;
  for (double x : values) s += (x - mean) * (x - mean);
  return s / (n - 1);
}

// Serves both min and max through `wanted`. DISTINCT is passed on as false because a repeated
// value cannot change an extremum.
Result<Value, EngineError> extremum(const CypherExecutor& executor, const Expression& argument,
                                    RowGroup group, std::strong_ordering wanted) {
  std::optional<Value> held;
  TARNEL_TRY_VOID(for_each_value(executor, argument, group, false, non_null, [&](Value v) {
    held = aggregate_extremum_update(std::move(held), std::move(v), wanted, value_total_cmp);
    return ok();
  }));
  return held ? std::move(*held) : Value::null();
}

Result<Value, EngineError> percentile(const CypherExecutor& executor,
                                      const Expression::FunctionCall& call, RowGroup group) {
  const bool cont = call.name == "percentile_cont";
  // Guards the read of args[1] below.
  if (call.args.size() != 2) {
    return std::unexpected(
        EngineError::execution(fmt::format("{0}() requires 2 arguments: {0}(expr, p)", call.name)));
  }
  TARNEL_TRY(std::vector<double> values,
             collect_numeric_values(executor, call.args[0], group, call.distinct));
  static const ResultRow kEmptyRow;
  // p is evaluated once for the group, so an expression that varies by row counts with its first
  // row's value.
  const ResultRow& p_row = group.empty() ? kEmptyRow : *group.front();
  TARNEL_TRY(Value p_value, evaluate_expression(executor, call.args[1], p_row));
  if (!value_is_number(p_value)) {
    return std::unexpected(
        EngineError::execution(fmt::format("{}(): p must be numeric", call.name)));
  }
  double p = number_as_double(p_value);
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(p >= 0.0 && p <= 1.0)) {
    return std::unexpected(
        EngineError::execution(fmt::format("{}(): p must be between 0 and 1", call.name)));
  }
  // Comes after the checks on p, so a bad p is an error even for a group without numbers.
  if (values.empty()) return Value::null();
  sort_floats(values);
  const std::size_t n = values.size();
  if (cont) {
    // The formula below would subtract the value from itself, which is NaN for an infinity.
    if (n == 1) return Value::float64(values[0]);
    // Interpolates between the neighbours of a fractional position. For 10, 20, 30, 40 and p =
    // 0.5, i is 1.5, so lo is 1, hi is 2 and the result is 20 + 0.5 * 10 = 25. As p is at most 1,
    // hi never passes n - 1.
    double i = static_cast<double>(n - 1) * p;
    auto lo = static_cast<std::size_t>(std::floor(i));
    auto hi = static_cast<std::size_t>(std::ceil(i));
    return Value::float64(values[lo] + (i - static_cast<double>(lo)) * (values[hi] - values[lo]));
  }
  // A rank counted from 1, so the result is one of the values: with the same four numbers and p =
  // 0.5, k is 2 and the result is 20.
  auto k = static_cast<std::uint64_t>(std::ceil(static_cast<double>(n) * p));
  // p = 0 gives rank 0; without the clamp k - 1 would wrap around.
  k = std::clamp<std::uint64_t>(k, 1, n);
  return Value::float64(values[k - 1]);
}

}  // namespace

Result<std::int64_t, EngineError> ExactIntegerSum::result() const {
  if (overflowed_ || total_ > std::numeric_limits<std::int64_t>::max() ||
      total_ < std::numeric_limits<std::int64_t>::min()) {
    return std::unexpected(EngineError::execution(kSumOverflowText));
  }
  return static_cast<std::int64_t>(total_);
}

Result<Value, EngineError> aggregate_count(const CypherExecutor& executor,
                                           std::span<const Expression> arguments, RowGroup group,
                                           bool distinct) {
  const Expression& argument = arguments.front();
  // Counts rows without looking at values, and DISTINCT has no effect on it.
  if (arguments.size() == 1 && argument.is<Expression::Star>()) {
    return Value::int64(static_cast<std::int64_t>(group.size()));
  }
  const auto* variable = argument.as<Expression::Variable>();
  // Kept apart by kind, so node 7 and relationship 7 count as two.
  std::unordered_set<std::uint32_t> nodes, edges;
  ValueSet values;
  std::int64_t count = 0;
  for (std::size_t j = 0; j < group.size(); ++j) {
    TARNEL_TRY_VOID(check_stop(executor, j));
    const ResultRow& row = *group[j];
    if (variable != nullptr) {
      // A bound node or relationship counts without being turned into a value.
      if (const std::uint32_t* node = row.node_binding(variable->name)) {
        count += !distinct || nodes.insert(*node).second ? 1 : 0;
        continue;
      }
      if (const EdgeBinding* edge = bindings_get_edge(row.edge_bindings, variable->name)) {
        count += !distinct || edges.insert(edge->edge).second ? 1 : 0;
        continue;
      }
    }
    // Reached for expressions and for variables this row binds to neither a node nor a
    // relationship.
    TARNEL_TRY(Value value, evaluate_expression(executor, argument, row));
    if (value.is_null()) continue;
    if (distinct && !values.insert(std::move(value)).second) continue;
    ++count;
  }
  return Value::int64(count);
}

Result<Value, EngineError> aggregate_sum(const CypherExecutor& executor, const Expression& argument,
                                         RowGroup group, bool distinct) {
  // Both totals run side by side because the result type is known only after the last value: 1, 2
  // gives Int64 3, while 1, 2, 2.5 gives Float64 5.5 with the integers already included.
  double float_total = -0.0;
  ExactIntegerSum exact;
  bool all_integer = true, any = false;
  TARNEL_TRY_VOID(
      for_each_value(executor, argument, group, distinct, value_is_number, [&](Value v) {
        any = true;
        float_total += number_as_double(v);
        if (v.kind() == ValueKind::Int64) {
          exact.add(v.as_int64());
        } else {
          // A UniqueId lands here too and makes the sum a Float64.
          all_integer = false;
        }
        return ok();
      }));
  if (!any) return Value::int64(0);
  if (!all_integer) return Value::float64(float_total);
  // The 64-bit range matters only on this path; a mixed sum never consults the exact total.
  TARNEL_TRY(std::int64_t total, exact.result());
  return Value::int64(total);
}

Result<Value, EngineError> aggregate_collect(const CypherExecutor& executor,
                                             const Expression& argument, RowGroup group,
                                             bool distinct) {
  std::vector<Value> items;
  // What the items hold beyond themselves: the rows bound the items, but one map repeated on
  // every row is expanded in full by every walk over the list.
  std::uint64_t held = 0;
  TARNEL_TRY_VOID(for_each_value(
      executor, argument, group, distinct, non_null, [&](Value v) -> Status<EngineError> {
        if (auto refused = budget_check_consumed(*executor.work_budget, 1, "collect()")) {
          return std::unexpected(EngineError::execution(std::move(*refused)));
        }
        // The footprint includes the item itself, so one of footprint 5 adds 4. On overflow the
        // builtin leaves a wrapped number in `held`, which is therefore pinned to the maximum.
        if (__builtin_add_overflow(held, list_item_footprint(v) - 1, &held)) held = UINT64_MAX;
        if (held > kListValueLimit) {
          // Adds back the items kept so far and the current one; a pinned total is left alone,
          // since adding to it would wrap.
          const std::uint64_t values = held == UINT64_MAX ? held : held + items.size() + 1;
          return std::unexpected(
              EngineError::execution(*list_footprint_refusal("collect()", values)));
        }
        items.push_back(std::move(v));
        return {};
      }));
  return Value::list(std::move(items));
}

Result<Value, EngineError> aggregate_mode(const CypherExecutor& executor,
                                          const Expression& argument, RowGroup group,
                                          bool distinct) {
  struct Tally {
    std::uint64_t count = 0;
    Value first;
  };
  // Grouped by rendered text, not by value equality, so values that render alike share one tally.
  std::unordered_map<std::string, Tally> tallies;
  TARNEL_TRY_VOID(for_each_value(executor, argument, group, distinct, non_null, [&](Value v) {
    auto [it, fresh] = tallies.try_emplace(debug_string(v));
    // The text is taken before the move, and the tally keeps the earliest value with that text as
    // the possible result.
    if (fresh) it->second.first = std::move(v);
    ++it->second.count;
    return ok();
  }));
  const std::pair<const std::string, Tally>* winner = nullptr;
  for (const auto& entry : tallies) {
    // The map's iteration order is unspecified, so a tie goes to the smaller text, which makes the
    // winner the same on every run.
    if (winner == nullptr || entry.second.count > winner->second.count ||
        (entry.second.count == winner->second.count && entry.first < winner->first)) {
      winner = &entry;
    }
  }
  return winner != nullptr ? winner->second.first : Value::null();
}

Result<std::vector<double>, EngineError> collect_numeric_values(const CypherExecutor& executor,
                                                                const Expression& argument,
                                                                RowGroup group, bool distinct) {
  std::vector<double> values;
  TARNEL_TRY_VOID(
      for_each_value(executor, argument, group, distinct, value_is_number, [&](Value v) {
        // Group order is kept because rounding makes a floating-point sum depend on the order of
        // its terms.
        values.push_back(number_as_double(v));
        return ok();
      }));
  return values;
}

Result<Value, EngineError> evaluate_aggregate_call(const CypherExecutor& executor,
                                                   const Expression::FunctionCall& call,
                                                   RowGroup group) {
  const std::string& name = call.name;
  // Read before the name is tested, so even count needs an argument here.
  const Expression& argument = call.args.front();
  if (name == "count") return aggregate_count(executor, call.args, group, call.distinct);
  if (name == "sum") return aggregate_sum(executor, argument, group, call.distinct);
  if (name == "min") return extremum(executor, argument, group, std::strong_ordering::less);
  if (name == "max") return extremum(executor, argument, group, std::strong_ordering::greater);
  if (name == "collect") return aggregate_collect(executor, argument, group, call.distinct);
  if (name == "mode") return aggregate_mode(executor, argument, group, call.distinct);
  if (name == "percentile_cont" || name == "percentile_disc") {
    return percentile(executor, call, group);
  }
  TARNEL_TRY(std::vector<double> values,
             collect_numeric_values(executor, argument, group, call.distinct));
  if (name == "avg" || name == "mean" || name == "average") return average(values);
  if (name == "median") return median(std::move(values));
  std::optional<double> variance = sample_variance(values);
  // A single number gives Null, not a spread of 0.
  if (!variance) return Value::null();
  if (name == "std" || name == "stdev") return Value::float64(std::sqrt(*variance));
  if (name == "variance" || name == "var_samp") return Value::float64(*variance);
  return std::unexpected(
      EngineError::internal(fmt::format("{}() is not an aggregate", name), "aggregate_functions"));
}

}  // namespace tarnel::engine::cypher
