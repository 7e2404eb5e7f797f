/*
 * Adds a time-out to an instant in the clock's own ticks and settles overflow before a time point
 * is built. The millisecond form first sorts out values too large for signed nanoseconds, then
 * goes through the same addition.
 */
#include "engine/base/deadline.h"

#include <limits>

namespace tarnel::engine {

Deadline Deadline::after(std::chrono::nanoseconds timeout, TimePoint now) {
  using Rep = Clock::duration::rep;
  const auto step = std::chrono::duration_cast<Clock::duration>(timeout).count();
  const Rep base = now.time_since_epoch().count();
  Rep sum = 0;
  if (__builtin_add_overflow(base, step, &sum)) {
    // Only a positive step can overflow upward; a negative one that underflows is long past.
    return step > 0 ? Deadline::none() : Deadline::at(TimePoint::min());
  }
  return Deadline::at(TimePoint(Clock::duration(sum)));
}

Deadline Deadline::after_ms(std::uint64_t timeout_ms, TimePoint now) {
  // 9,223,372,036,854 ms is the largest count that still fits in signed 64-bit nanoseconds; one
  // more would overflow in the conversion below.
  constexpr std::uint64_t kMaxMs =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 1'000'000;
  if (timeout_ms > kMaxMs) return Deadline::none();
  return after(std::chrono::milliseconds(static_cast<std::int64_t>(timeout_ms)), now);
}

}  // namespace tarnel::engine
