/*
 * Checks two cells that take a value once and then keep it: LazyValue gets it by calling the
 * function passed to get, WriteOnce from an object offered to try_fill. Later calls must not
 * replace the value, and in LazyValue it must also stay at one address, since get hands out
 * references to it.
 */
#include "engine/graph/cypher/exec/write_once.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tarnel::engine::cypher {
namespace write_once_tests {
namespace {

TEST(LazyValue, BuildsOnFirstUseAndKeepsThatValue) {
  LazyValue<std::string> cell;
  int builds = 0;
  const std::string& first = cell.get([&] {
    ++builds;
    return std::string("built");
  });
  const std::string& second = cell.get([&] {
    ++builds;
    return std::string("again");
  });
  EXPECT_EQ(first, "built");
  EXPECT_EQ(second, "built");
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(builds, 1);
}

TEST(LazyValue, ConcurrentFirstUsersShareOneBuild) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 50; ++round) {
    LazyValue<std::vector<int>> cell;
    std::atomic<int> builds{0};
    // Holds the threads back until the last one has been created, so that their first calls to get
    // come close together.
    std::atomic<bool> go{false};
    std::vector<const std::vector<int>*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        // Each thread writes its own slot, and the slots are read after the joins, so the vector
        // needs no lock.
        seen[t] = &cell.get([&] {
          builds.fetch_add(1);
          return std::vector<int>{1, 2, 3};
        });
      });
    }
    go.store(true);
    for (std::thread& thread : threads) thread.join();
    SCOPED_TRACE(round);
    EXPECT_EQ(builds.load(), 1);
    for (const std::vector<int>* value : seen) {
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(value, seen[0]);
      EXPECT_EQ(*value, (std::vector<int>{1, 2, 3}));
    }
  }
}

TEST(WriteOnce, KeepsTheFirstOfferAndRefusesLaterOnes) {
  WriteOnce<std::string> cell;
  EXPECT_EQ(cell.get(), nullptr);
  std::string first = "first";
  const std::string* stored = cell.try_fill(first);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(*stored, "first");
  std::string later = "later";
  EXPECT_EQ(cell.try_fill(later), nullptr);
  // A refused offer must be left as it was, not moved from.
  EXPECT_EQ(later, "later");
  ASSERT_NE(cell.get(), nullptr);
  EXPECT_EQ(*cell.get(), "first");
}

}  // namespace
}  // namespace write_once_tests
}  // namespace tarnel::engine::cypher
