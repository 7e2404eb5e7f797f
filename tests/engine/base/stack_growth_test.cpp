#include "engine/base/stack_growth.h"

#include <gtest/gtest.h>

#include <thread>

namespace tarnel::engine {
namespace stack_growth_tests {
namespace {

// A recursion whose every level keeps a large frame; without growth it would need far more than a
// thread's stack.
std::uint64_t deep_sum(std::uint64_t depth) {
  if (depth == 0) return 0;
  return maybe_grow([&] {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    return deep_sum(depth - 1) + 1 + static_cast<std::uint64_t>(pad[0] - pad[0]);
  });
}

TEST(StackGrowth, DeepRecursionContinuesOnFreshSegments) {
  EXPECT_EQ(deep_sum(200000), 200000u);  // about 100 MiB of frames
}

TEST(StackGrowth, WorksOnOtherThreads) {
  std::uint64_t result = 0;
  std::thread worker([&] { result = deep_sum(50000); });
  worker.join();
  EXPECT_EQ(result, 50000u);
}

TEST(StackGrowth, RunsDirectlyWhileStackRemains) {
  const std::size_t before = remaining_stack();
  EXPECT_GT(before, kStackRedZone);
  bool ran = false;
  maybe_grow([&] { ran = true; });
  EXPECT_TRUE(ran);
  // A segment reports its own remaining size.
  std::size_t inside = 0;
  run_on_new_stack(
      kStackSegmentSize, [](void* p) { *static_cast<std::size_t*>(p) = remaining_stack(); },
      &inside);
  EXPECT_GT(inside, kStackSegmentSize - 64 * 1024);
  EXPECT_LE(inside, kStackSegmentSize);
  EXPECT_NEAR(static_cast<double>(remaining_stack()), static_cast<double>(before), 4096.0);
}

}  // namespace
}  // namespace stack_growth_tests
}  // namespace tarnel::engine
