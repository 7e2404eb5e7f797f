/*
 * Builds integer ranges in two stages: the arguments are converted and the item count is put
 * through every limit, then the values are generated by repeated addition. range_prefix does all
 * the work and may stop after a given number of items, while range_function asks for the whole
 * list. Nothing is allocated for items until the count has passed the limits, the work budget and
 * a first deadline check.
 */
#include "engine/graph/cypher/exec/functions/range.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/functions/family_support.h"
#include "engine/graph/cypher/exec/work_budget.h"
#include "engine/graph/cypher/values/numeric_conversions.h"

namespace tarnel::engine::cypher {
namespace {

// A failed conversion comes back as plain text and is wrapped here as an execution error, so that
// the caller can pass it on unchanged.
Result<std::int64_t, EngineError> bound(const CypherExecutor& ex, const Expression& arg,
                                        const ResultRow& row) {
  TARNEL_TRY(const Value value, evaluate_expression(ex, arg, row));
  auto integer = value_to_integer(value);
  if (!integer) return std::unexpected(EngineError::execution(std::move(integer.error())));
  return *integer;
}

// The number of items from start to end by step, 0 when step points away from end.
unsigned __int128 item_count(std::int64_t start, std::int64_t end, std::int64_t step) {
  using I = __int128;
  if (step > 0 && start <= end) {
    // Division drops the unfinished last step and the 1 counts the start itself: range(1, 10, 4)
    // gives 9 / 4 + 1 = 3 items, namely 1, 5 and 9.
    return static_cast<unsigned __int128>((I{end} - I{start}) / I{step} + 1);
  }
  if (step < 0 && start >= end) {
    // The step is widened before it is negated, since the smallest Int64 has no positive
    // counterpart in 64 bits.
    return static_cast<unsigned __int128>((I{start} - I{end}) / -I{step} + 1);
  }
  return 0;
}

std::unexpected<EngineError> range_error(std::string message) {
  return std::unexpected(EngineError::execution(std::move(message)));
}

}  // namespace

Result<RangePrefix, EngineError> range_prefix(const CypherExecutor& ex,
                                              std::span<const Expression> args,
                                              const ResultRow& row, std::uint64_t keep) {
  if (args.size() != 2 && args.size() != 3) {
    return range_error("range() requires 2 or 3 arguments: range(start, end[, step])");
  }
  TARNEL_TRY(const std::int64_t start, bound(ex, args[0], row));
  TARNEL_TRY(const std::int64_t end, bound(ex, args[1], row));
  std::int64_t step = 1;
  if (args.size() == 3) {
    TARNEL_TRY(step, bound(ex, args[2], row));
  }
  if (step == 0) return range_error("range() step must not be zero");

  const unsigned __int128 wide = item_count(start, end, step);
  // The full Int64 span by step 1 has 2^64 items, one more than a uint64 holds, so this test must
  // come before the narrowing cast.
  if (wide > std::numeric_limits<std::uint64_t>::max()) {
    return range_error("range() cardinality exceeds this platform's limits");
  }
  const auto count = static_cast<std::uint64_t>(wide);
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(count, kValueBytes, &bytes)) {
    return range_error("range() allocation size overflow");
  }
  if (count > kRangeItemLimit) {
    return range_error(fmt::format(
        "range() would materialize {} items ({} bytes), exceeding the 256 MiB collection "
        "safety limit",
        count, bytes));
  }
  // Both budget checks use the full count, not `keep`, so asking for a short prefix does not make
  // a large range cheaper.
  if (auto message = budget_check_range(*ex.work_budget, count)) return range_error(*message);
  if (auto message = budget_check_consumed(*ex.work_budget, count, "range()")) {
    return range_error(*message);
  }
  if (auto message = check_deadline_or_cancel(ex, 0)) return range_error(*message);

  // Every value lies between start and end, so stepping never overflows before the last one.
  const std::uint64_t made = std::min(count, keep);
  RangePrefix out;
  out.count = count;
  try {
    out.items.reserve(made);
  } catch (const std::bad_alloc&) {
    return range_error(fmt::format("range() cannot allocate {} items", count));
  }
  std::int64_t value = start;
  for (std::uint64_t i = 0; i < made; ++i) {
    if (auto message = check_deadline_or_cancel(ex, i)) return range_error(*message);
    out.items.push_back(Value::int64(value));
    // The addition is skipped after the last item, so a range ending at the largest Int64 finishes
    // without stepping past it.
    if (i + 1 < made && __builtin_add_overflow(value, step, &value)) {
      return range_error("range() value overflow");
    }
  }
  return out;
}

EvalResult range_function(const CypherExecutor& ex, std::span<const Expression> args,
                          const ResultRow& row) {
  TARNEL_TRY(RangePrefix all,
             range_prefix(ex, args, row, std::numeric_limits<std::uint64_t>::max()));
  return Value::list(std::move(all.items));
}

}  // namespace tarnel::engine::cypher
