/*
 * Folds whole columns of numbers into the aggregate states of one group, a block of rows at a
 * time, without building a value per row. A caller first asks for the column readers that match
 * its aggregate specs, then passes those readers, in the same order as the specs and states, to
 * the fold. Each block is read into a stack buffer of floats or integers and handed to the fold
 * for that number type, which updates the state in place, so totals, counts and extremes carry
 * over from block to block.
 */
#include "engine/graph/cypher/exec/aggregation/number_blocks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <cstddef>

#include "engine/datatypes/value_compare.h"
#include "engine/graph/cypher/exec/cypher_executor.h"

namespace tarnel::engine::cypher {
namespace {

// Rows per block: a divisor of the stop-test stride, so each test falls on a block's first row.
constexpr std::size_t kNumberBlockRows = 1024;

// Whether `x` replaces the held float `best` of a min (`wanted` less) or max (greater): the
// numbers' own order where they differ, the total value order for equal numbers of other bits
// (-0.0 and 0.0) and for NaN.
bool float_replaces(double x, double best, std::strong_ordering wanted) {
  if (x < best) return wanted == std::strong_ordering::less;
  if (x > best) return wanted == std::strong_ordering::greater;
  // Identical bits, such as the same NaN again, keep the held number without building two values
  // for the comparison.
  if (std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(best)) return false;
  // For 0.0 against -0.0, or when either side is NaN, both tests above are false and the total
  // order decides; a tie there keeps the earlier number.
  return value_total_cmp(Value::float64(x), Value::float64(best)) == wanted;
}

// `held` is empty or a value of the same column kind (only these folds feed the states).
void fold_float_extremum(std::optional<Value>& held, std::span<const double> xs,
                         std::strong_ordering wanted) {
  if (xs.empty()) return;
  std::size_t k = 0;
  // The first number is consumed as the start value only when nothing is held; otherwise the block
  // is compared from its first number on.
  double best = held ? held->as_float64() : xs[k++];
  const bool is_max = wanted == std::strong_ordering::greater;
  for (; k < xs.size(); ++k) {
    const double x = xs[k];
    // The common case first: strictly worse.
    if (is_max ? x < best : x > best) continue;
    if (float_replaces(x, best, wanted)) best = x;
  }
  held = Value::float64(best);
}

void fold_integer_extremum(std::optional<Value>& held, std::span<const std::int64_t> xs,
                           bool is_max) {
  if (xs.empty()) return;
  std::size_t k = 0;
  std::int64_t best = held ? held->as_int64() : xs[k++];
  for (; k < xs.size(); ++k) {
    const std::int64_t x = xs[k];
    if (is_max ? x > best : x < best) best = x;
  }
  held = Value::int64(best);
}

void fold_floats(AggState& state, AggKind kind, std::span<const double> xs) {
  switch (kind) {
    case AggKind::CountStar:
    case AggKind::Count:
      state.count += xs.size();
      return;
    case AggKind::Sum:
    case AggKind::Avg:
      // An empty block must leave the flags alone, or a sum over no rows would look like a float
      // sum that had seen numbers.
      if (xs.empty()) return;
      // Added one by one to the running total, so block borders cannot change the rounding: 1e16 +
      // 1.0 + 1.0 stays 1e16 in this order, while a block subtotal of 2.0 would give 1e16 + 2.
      for (const double x : xs) state.total += x;
      state.all_int = false;
      state.count += xs.size();
      state.saw_numeric = true;
      return;
    case AggKind::Min:
      fold_float_extremum(state.min, xs, std::strong_ordering::less);
      return;
    case AggKind::Max:
      fold_float_extremum(state.max, xs, std::strong_ordering::greater);
      return;
  }
}

void fold_integers(AggState& state, AggKind kind, std::span<const std::int64_t> xs) {
  switch (kind) {
    case AggKind::CountStar:
    case AggKind::Count:
      state.count += xs.size();
      return;
    case AggKind::Sum:
    case AggKind::Avg:
      if (xs.empty()) return;
      for (const std::int64_t x : xs) {
        state.total += static_cast<double>(x);
        // The exact sum is kept beside the float total, since a double cannot hold every integer
        // above 2^53.
        state.int_sum.add(x);
      }
      state.count += xs.size();
      state.saw_numeric = true;
      return;
    case AggKind::Min:
      fold_integer_extremum(state.min, xs, false);
      return;
    case AggKind::Max:
      fold_integer_extremum(state.max, xs, true);
      return;
  }
}

}  // namespace

std::optional<std::vector<NumberColumn>> offered_number_columns(
    const StreamColumns& columns, std::span<const StreamAggSpec> specs) {
  if (!columns.numbers) return std::nullopt;
  return plain_argument_readers<NumberColumn>(
      specs, [&](const std::string& name) -> std::optional<NumberColumn> {
        std::optional<NumberColumn> reader = columns.numbers(name);
        // A reader that can deliver neither floats nor integers counts as no reader, because the
        // fold calls the integer one whenever floats are absent.
        if (reader && !reader->floats && !reader->integers) return std::nullopt;
        return reader;
      });
}

Status<EngineError> fold_number_columns(const CypherExecutor& executor, std::uint64_t count,
                                        std::span<const StreamAggSpec> specs,
                                        std::span<const NumberColumn> columns,
                                        std::vector<AggState>* states) {
  std::array<double, kNumberBlockRows> floats;
  std::array<std::int64_t, kNumberBlockRows> integers;
  for (std::uint64_t first = 0; first < count; first += kNumberBlockRows) {
    TARNEL_TRY_VOID(check_stop(executor, first));
    // Without states the loop still runs its stop tests but reads no column.
    if (states == nullptr) continue;
    // The last block may be short: 2500 rows give blocks of 1024, 1024 and 452.
    const std::size_t rows =
        static_cast<std::size_t>(std::min<std::uint64_t>(kNumberBlockRows, count - first));
    for (std::size_t a = 0; a < specs.size(); ++a) {
      AggState& state = (*states)[a];
      if (specs[a].kind == AggKind::CountStar) {
        state.count += rows;
      } else if (columns[a].floats) {
        const std::span<double> block(floats.data(), rows);
        columns[a].floats(first, block);
        fold_floats(state, specs[a].kind, block);
      } else {
        const std::span<std::int64_t> block(integers.data(), rows);
        columns[a].integers(first, block);
        fold_integers(state, specs[a].kind, block);
      }
    }
  }
  return {};
}

}  // namespace tarnel::engine::cypher
