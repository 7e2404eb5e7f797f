/*
 * Pins the edges of the deadline arithmetic and the sharing done by the cancel flag. The deadline
 * tests hand an explicit `now` to nearly all calls, so the results don't depend on how fast the
 * test runs. A timeout too large for the clock has to turn into "no deadline" instead of wrapping
 * into the past.
 */
#include "engine/base/deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace tarnel::engine {
namespace deadline_tests {
namespace {

using namespace std::chrono_literals;

TEST(Deadline, PassesOnlyStrictlyAfterItsInstant) {
  const auto now = Deadline::Clock::now();
  const Deadline d = Deadline::at(now);
  EXPECT_FALSE(d.passed(now));
  EXPECT_TRUE(d.passed(now + 1ns));
  EXPECT_FALSE(d.passed(now - 1ns));
}

TEST(Deadline, NoneNeverPasses) {
  const Deadline d = Deadline::none();
  EXPECT_TRUE(d.is_none());
  EXPECT_FALSE(d.passed(Deadline::Clock::time_point::max()));
  EXPECT_FALSE(d.passed());
}

TEST(Deadline, OverflowingTimeoutMeansNoDeadline) {
  const auto now = Deadline::Clock::now();
  struct Case {
    const char* name;
    Deadline deadline;
    bool none;
  };
  // The third row is the smallest whole millisecond count that overflows: 9'223'372'036'855 ms is
  // 9'223'372'036'855'000'000 ns, just above the signed 64-bit limit of 9'223'372'036'854'775'807.
  // Zero stays a real deadline, and it has not passed at `now` because the comparison is strict.
  const Case cases[] = {
      {"max nanoseconds", Deadline::after(std::chrono::nanoseconds::max(), now), true},
      {"max milliseconds", Deadline::after_ms(std::numeric_limits<std::uint64_t>::max(), now),
       true},
      {"just past i64 ns", Deadline::after_ms(9'223'372'036'855ULL, now), true},
      {"zero", Deadline::after_ms(0, now), false},
      {"one hour", Deadline::after(1h, now), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.deadline.is_none(), c.none);
    EXPECT_FALSE(c.deadline.passed(now));
  }
  EXPECT_EQ(Deadline::after(1h, now).instant(), now + 1h);
  // A sum that fits but lands near the clock's end is still a real deadline in the future.
  const auto late = Deadline::Clock::time_point::max() - 1h;
  const Deadline d = Deadline::after(30min, late);
  ASSERT_FALSE(d.is_none());
  EXPECT_FALSE(d.passed(late));
  EXPECT_TRUE(Deadline::after(-1ns, now).passed(now));
}

TEST(CancelFlag, CopiesShareOneFlag) {
  CancelFlag a;
  const CancelFlag b = a;
  EXPECT_FALSE(b.is_cancelled());
  a.cancel();
  EXPECT_TRUE(b.is_cancelled());
  EXPECT_FALSE(CancelFlag().is_cancelled());
}

}  // namespace
}  // namespace deadline_tests
}  // namespace tarnel::engine
