#pragma once
// The sixteen aggregate functions, each computed over one group of rows: count, sum, avg (mean,
// average), min, max, collect, median, mode, std (stdev), variance (var_samp), percentile_cont and
// percentile_disc.
//
// A group is an ordered list of rows; its first row is the group's earliest input row. The first
// argument is evaluated against every row in group order (also where its value is then ignored);
// before the row at position j the deadline and the cancel flag are tested at j = 0, 4,096, ...;
// the first failure ends the aggregate. Values an aggregate does not use (Null everywhere,
// non-numbers for the numeric ones) are dropped before DISTINCT sees them, so they never enter
// the distinct set; DISTINCT compares with `value_eq` (Int64 1 and Float64 1.0 differ, NaNs are
// one value).
//
// Numbers are UniqueId, Int64 and Float64. sum() of integers is exact (a 128-bit running total
// with sticky overflow), so a temporary excursion beyond 64 bits is harmless; its result is an
// Int64 while every value taken was an Int64, a Float64 otherwise. min() and max() use the total
// value order and keep the earliest of equal values. collect() charges the query's work budget
// one unit per value it keeps.
//
// Thread safety: state is local to each call; only the budget's atomic counter is shared, so
// groups may be computed on several workers at once.

#include <span>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The rows of one group, in group order; borrowed.
using RowGroup = std::span<const ResultRow* const>;

inline constexpr char kSumOverflowText[] =
    "Integer overflow in sum: result is outside the 64-bit integer range";

// count(*) (one `Star` argument) or count(expression). Requires: at least one argument.
[[nodiscard]] Result<Value, EngineError> aggregate_count(const CypherExecutor& executor,
                                                         std::span<const Expression> arguments,
                                                         RowGroup group, bool distinct);

[[nodiscard]] Result<Value, EngineError> aggregate_sum(const CypherExecutor& executor,
                                                       const Expression& argument, RowGroup group,
                                                       bool distinct);

[[nodiscard]] Result<Value, EngineError> aggregate_collect(const CypherExecutor& executor,
                                                           const Expression& argument,
                                                           RowGroup group, bool distinct);

[[nodiscard]] Result<Value, EngineError> aggregate_mode(const CypherExecutor& executor,
                                                        const Expression& argument, RowGroup group,
                                                        bool distinct);

// The numeric values of the argument as doubles, in group order.
[[nodiscard]] Result<std::vector<double>, EngineError> collect_numeric_values(
    const CypherExecutor& executor, const Expression& argument, RowGroup group, bool distinct);

// The call's aggregate over the group, chosen by its name. Requires: `call.name` is an aggregate
// name and the call has at least one argument.
[[nodiscard]] Result<Value, EngineError> evaluate_aggregate_call(
    const CypherExecutor& executor, const Expression::FunctionCall& call, RowGroup group);

// The exact running integer total of sum(): 128 bits, overflow sticky.
class ExactIntegerSum {
 public:
  void add(std::int64_t v) {
    if (__builtin_add_overflow(total_, static_cast<__int128>(v), &total_)) overflowed_ = true;
  }
  // Absorbs another running total (the exact sum of both; overflow stays sticky).
  void add(const ExactIntegerSum& other) {
    if (other.overflowed_ || __builtin_add_overflow(total_, other.total_, &total_)) {
      overflowed_ = true;
    }
  }
  // The total when it fits in 64 bits.
  [[nodiscard]] Result<std::int64_t, EngineError> result() const;

 private:
  __int128 total_ = 0;
  bool overflowed_ = false;
};

}  // namespace tarnel::engine::cypher
