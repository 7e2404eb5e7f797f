// Large working arrays: small ones from the heap, large ones on mapped blocks that are kept when
// freed and handed to the next array of the same rounded length; the vectors' values are what
// they set, whatever the block held before.

#include "engine/graph/algorithms/large_vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace tarnel::engine::algorithms {
namespace large_vector_tests {
namespace {

// Elements of a large array: more than one huge page, so that its block is mapped on its own.
constexpr std::size_t kLarge = (std::size_t{3} << 20) / sizeof(std::uint32_t);

TEST(LargeVector, LargeArraysHoldWhatIsWritten) {
  LargeVector<std::uint32_t> values(kLarge, 7);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % (std::uintptr_t{2} << 20), 0U);
  EXPECT_EQ(values.front(), 7U);
  EXPECT_EQ(values.back(), 7U);
  std::iota(values.begin(), values.end(), 0U);
  EXPECT_EQ(values[kLarge - 1], kLarge - 1);
  // Growing past the block moves the values to a new one.
  values.resize(2 * kLarge, 1);
  EXPECT_EQ(values[kLarge - 1], kLarge - 1);
  EXPECT_EQ(values[2 * kLarge - 1], 1U);
}

TEST(LargeVector, FreedBlockGoesToTheNextArrayOfItsLength) {
  const std::uint32_t* first = nullptr;
  {
    LargeVector<std::uint32_t> values(kLarge, 5);
    first = values.data();
  }
  // The same rounded length (a few elements fewer): the kept block, its values set anew.
  LargeVector<std::uint32_t> again(kLarge - 16, 0);
  EXPECT_EQ(again.data(), first);
  EXPECT_EQ(again.front(), 0U);
  EXPECT_EQ(again.back(), 0U);
  // Another length takes a block of its own.
  LargeVector<std::uint32_t> longer(3 * kLarge, 9);
  EXPECT_NE(longer.data(), first);
  EXPECT_EQ(longer[3 * kLarge - 1], 9U);
}

TEST(LargeVector, SmallArraysComeFromTheHeap) {
  LargeVector<std::uint8_t> small(kLargeVectorBytes - 1, 3);
  EXPECT_EQ(small.back(), 3U);
  LargeVector<std::uint32_t> none;
  none.push_back(4);
  EXPECT_EQ(none.front(), 4U);
}

TEST(LargeVector, ThreadsAllocateAndFreeAtOnce) {
  std::vector<std::thread> threads;
  std::vector<std::uint64_t> sums(4, 0);
  for (std::size_t t = 0; t < sums.size(); ++t) {
    threads.emplace_back([t, &sums] {
      for (std::uint32_t round = 0; round < 8; ++round) {
        LargeVector<std::uint32_t> values(kLarge + t * 1024, round);
        sums[t] += values[values.size() / 2];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::uint64_t sum : sums) EXPECT_EQ(sum, 28U);
}

}  // namespace
}  // namespace large_vector_tests
}  // namespace tarnel::engine::algorithms
