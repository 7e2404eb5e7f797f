#include "engine/base/stack_growth.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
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

// The lowest usable address of the calling thread's stack as the thread library reports it.
std::uintptr_t library_low() {
  pthread_attr_t attr;
  void* addr = nullptr;
  std::size_t size = 0;
  std::size_t guard = 0;
  EXPECT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
  pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_getguardsize(&attr, &guard);
  pthread_attr_destroy(&attr);
  return reinterpret_cast<std::uintptr_t>(addr) + guard;
}

TEST(StackGrowth, InitialStackLowFromTopAndLimit) {
  using stack_growth_detail::initial_stack_low;
  constexpr std::uintptr_t kTop = 0x7ffff0000000;
  // An address inside the highest page stands for the whole page.
  EXPECT_EQ(initial_stack_low(kTop - 9, 8u << 20, 4096), kTop - (8u << 20));
  EXPECT_EQ(initial_stack_low(kTop - 4096, 8u << 20, 4096), kTop - (8u << 20));
  EXPECT_EQ(initial_stack_low(kTop, 8u << 20, 4096), kTop + 4096 - (8u << 20));
  // A limit that is not a whole number of pages only counts its whole pages.
  EXPECT_EQ(initial_stack_low(kTop - 1, (8u << 20) + 100, 4096), kTop - (8u << 20));
  EXPECT_EQ(initial_stack_low(kTop - 1, stack_growth_detail::kMaxInitialStackLimit, 4096),
            kTop - stack_growth_detail::kMaxInitialStackLimit);
  // Cases left to the thread library.
  EXPECT_FALSE(
      initial_stack_low(kTop - 1, stack_growth_detail::kMaxInitialStackLimit + 4096, 4096));
  EXPECT_FALSE(initial_stack_low(kTop - 1, RLIM_INFINITY, 4096));
  EXPECT_FALSE(initial_stack_low(kTop - 1, 100, 4096));
  EXPECT_FALSE(initial_stack_low(kTop - 1, 8u << 20, 0));
  EXPECT_FALSE(initial_stack_low(kTop - 1, 8u << 20, 3000));
  EXPECT_FALSE(initial_stack_low((4u << 20) - 1, 8u << 20, 4096));
  EXPECT_FALSE(initial_stack_low(UINTPTR_MAX - 10, 8u << 20, 4096));
}

TEST(StackGrowth, InitialThreadBoundMatchesThreadLibrary) {
  ASSERT_EQ(getpid(), gettid()) << "tests run on the process's initial thread";
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &limit), 0);
  const auto low = stack_growth_detail::main_thread_stack_low();
  const std::uintptr_t expected = library_low();
  if (limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > stack_growth_detail::kMaxInitialStackLimit) {
    EXPECT_FALSE(low);
  } else {
    ASSERT_TRUE(low);
    // Never below the real bound, and not above it by more than a page.
    EXPECT_GE(*low, expected);
    EXPECT_LE(*low - expected, static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)));
  }
  // Either way the remaining stack is the library's figure.
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  EXPECT_NEAR(static_cast<double>(remaining_stack()), static_cast<double>(here - expected), 8192.0);
}

TEST(StackGrowth, OtherThreadsUseTheirOwnStack) {
  std::size_t remaining = 0;
  std::uintptr_t expected = 0;
  std::thread worker([&] {
    remaining = remaining_stack();
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    expected = here - library_low();
  });
  worker.join();
  // The thread's own stack, not the initial thread's bound.
  EXPECT_GT(remaining, kStackRedZone);
  EXPECT_NEAR(static_cast<double>(remaining), static_cast<double>(expected), 8192.0);
}

TEST(StackGrowth, InitialThreadBoundAppliesAfterLoweringTheLimit) {
  // A child process lowers its stack limit and reads a fresh bound; it must follow the new limit.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0) _exit(2);
    limit.rlim_cur = 2u << 20;
    if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(3);
    const auto low = stack_growth_detail::main_thread_stack_low();
    if (!low) _exit(4);
    const std::uintptr_t expected = library_low();
    if (*low < expected || *low - expected > static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE))) {
      _exit(5);
    }
    // Unlimited: left to the thread library.
    limit.rlim_cur = RLIM_INFINITY;
    if (limit.rlim_max == RLIM_INFINITY) {
      if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(6);
      if (stack_growth_detail::main_thread_stack_low()) _exit(7);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace stack_growth_tests
}  // namespace tarnel::engine
