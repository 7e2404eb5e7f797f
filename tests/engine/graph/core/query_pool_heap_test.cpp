#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/heap_retention.h"
#include "engine/graph/core/query_pool.h"
#include "tests/fixtures/process_memory.h"

namespace tarnel::engine {
namespace query_pool_heap_tests {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kAllowedGrowth = 64 * kMiB;

using fixtures::private_resident;

// The private resident bytes once the pool's workers have gone idle after a region: read until
// two readings a little apart agree, for at most a few seconds.
std::uint64_t settled_private_resident() {
  std::uint64_t last = private_resident();
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::uint64_t now = private_resident();
    if (now < last + kMiB && last < now + kMiB) return now;
    last = now;
  }
  return last;
}

// What a walk does on a worker: many small blocks, each step pointing at the one before it, written
// and then freed one by one, newest first.
void walk_in_small_blocks(std::uint64_t bytes) {
  constexpr std::size_t kBlock = 256;
  void* newest = nullptr;
  for (std::uint64_t made = 0; made < bytes; made += kBlock) {
    void* block = std::malloc(kBlock);
    if (block == nullptr) break;
    std::memset(block, 1, kBlock);
    std::memcpy(block, &newest, sizeof newest);
    newest = block;
  }
  while (newest != nullptr) {
    void* before = nullptr;
    std::memcpy(&before, newest, sizeof before);
    std::free(newest);
    newest = before;
  }
}

TEST(QueryPoolHeap, RepeatedUnfinishedRegionsLeaveTheWorkersHeapsAsTheyFoundThem) {
  if (!fixtures::library_allocator())
    GTEST_SKIP() << "freed memory is held by the sanitizer's allocator";
  // The settings a served graph runs under once its query pool is built.
  retain_freed_heap();
  const std::uint64_t before = settled_private_resident();
  ASSERT_GT(before, 0u);
  std::vector<std::uint64_t> after;
  for (int run = 0; run < 5; ++run) {
    run_on_query_pool([] {
      const std::atomic<bool> stop{false};
      parallel_ranges(48, 1, stop,
                      [](std::size_t, std::size_t) { walk_in_small_blocks(40 * kMiB); });
    });
    // As a refused or timed-out query ends.
    release_freed_heap_after_query(false);
    after.push_back(settled_private_resident());
  }
  std::string seen;
  for (const std::uint64_t bytes : after) seen += " " + std::to_string(bytes / kMiB);
  for (const std::uint64_t bytes : after)
    EXPECT_LE(bytes, before + kAllowedGrowth)
        << "MiB before the first run " << before / kMiB << ", after each run" << seen;
}

}  // namespace
}  // namespace query_pool_heap_tests
}  // namespace tarnel::engine
