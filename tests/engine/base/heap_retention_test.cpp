#include "engine/base/heap_retention.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/process_memory.h"

namespace tarnel::engine {
namespace heap_retention_tests {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

using fixtures::private_resident;

// An answered query on a server's request thread: arrays written and freed below a small block that
// the thread keeps (a cached text, a reply's header), so the heap holds them as free blocks inside
// it rather than at its top.
void answered_query(std::vector<void*>& kept) {
  std::vector<void*> arrays;
  for (int i = 0; i < 40; ++i) {
    void* array = std::malloc(kMiB);
    ASSERT_NE(array, nullptr);
    std::memset(array, 1, kMiB);
    arrays.push_back(array);
  }
  kept.push_back(std::malloc(64));
  for (void* array : arrays) std::free(array);
  release_freed_heap_after_query(true);
}

TEST(HeapRetention, AnsweredQueriesOnOtherThreadsKeepTheProcessNearTheFirstOnesLevel) {
  if (!fixtures::library_allocator())
    GTEST_SKIP() << "freed memory is held by the sanitizer's allocator";
  retain_freed_heap();
  // Starts from a give-back, as after a refused query.
  release_freed_heap_after_query(false);
  constexpr int kRuns = 6;
  std::vector<std::vector<void*>> kept(kRuns);
  std::vector<std::uint64_t> after(kRuns);
  // Each run on a thread of its own that lives to the end, as a server's request threads do, so
  // each finds a heap of its own.
  std::mutex mutex;
  std::condition_variable turn_changed;
  int turn = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i) {
    threads.emplace_back([&, i] {
      std::unique_lock lock(mutex);
      turn_changed.wait(lock, [&] { return turn == i; });
      answered_query(kept[i]);
      after[i] = private_resident();
      ++turn;
      turn_changed.notify_all();
      turn_changed.wait(lock, [&] { return turn == kRuns; });
      for (void* block : kept[i]) std::free(block);
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::string seen;
  for (const std::uint64_t bytes : after) seen += " " + std::to_string(bytes / kMiB);
  EXPECT_LE(after.back(), after.front() + kUnusedHeapGrowthBytes) << "MiB after each run:" << seen;
}

}  // namespace
}  // namespace heap_retention_tests
}  // namespace tarnel::engine
