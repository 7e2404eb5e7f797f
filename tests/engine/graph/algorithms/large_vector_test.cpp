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

// Elements of a middle-sized array: mapped, but below the size of an array on a page of its own.
constexpr std::size_t kMiddle = (std::size_t{256} << 10) / sizeof(std::uint32_t);

TEST(LargeVector, MiddleArraysSharePagesAndKeepTheirValues) {
  constexpr std::uintptr_t kPage = std::uintptr_t{2} << 20;
  std::vector<LargeVector<std::uint32_t>> arrays;
  for (std::uint32_t i = 0; i < 12; ++i) arrays.emplace_back(kMiddle + i, i);
  // Seven of a quarter megabyte and more fit on a page: the first two share one.
  const auto page_of = [&](std::size_t i) {
    return reinterpret_cast<std::uintptr_t>(arrays[i].data()) / kPage;
  };
  EXPECT_EQ(page_of(0), page_of(1));
  for (std::uint32_t i = 0; i < arrays.size(); ++i) {
    ASSERT_EQ(arrays[i].size(), kMiddle + i);
    EXPECT_EQ(arrays[i].front(), i);
    EXPECT_EQ(arrays[i].back(), i);
    // No array overlaps another.
    for (std::uint32_t j = 0; j < i; ++j) {
      const bool apart = arrays[i].data() + arrays[i].size() <= arrays[j].data() ||
                         arrays[j].data() + arrays[j].size() <= arrays[i].data();
      EXPECT_TRUE(apart) << i << " and " << j;
    }
  }
  // Freed out of order and asked again: the values are what the new arrays set.
  for (std::size_t i = 0; i < arrays.size(); i += 2) arrays[i] = {};
  for (std::size_t i = 1; i < arrays.size(); i += 2) EXPECT_EQ(arrays[i].back(), i);
  arrays.clear();
  LargeVector<std::uint32_t> again(kMiddle, 42);
  EXPECT_EQ(again.front(), 42U);
  EXPECT_EQ(again.back(), 42U);
  // Growing past the sharing size moves the values to a page of their own.
  std::iota(again.begin(), again.end(), 0U);
  again.resize(kLarge, 1);
  EXPECT_EQ(again[kMiddle - 1], kMiddle - 1);
  EXPECT_EQ(again[kLarge - 1], 1U);
}

// Gives the array's room back (an assignment of `{}` would keep it).
void release(LargeVector<std::uint32_t>& values) { LargeVector<std::uint32_t>().swap(values); }

TEST(LargeVector, FreedPiecesGoToTheNextArraysThatFitInThem) {
  constexpr std::uintptr_t kPage = std::uintptr_t{2} << 20;
  const auto address = [](const LargeVector<std::uint32_t>& a) {
    return reinterpret_cast<std::uintptr_t>(a.data());
  };
  // Pieces of one size until one starts a page: no room that would hold one is left on any
  // earlier page, so the next pieces follow it on its page.
  std::vector<LargeVector<std::uint32_t>> taken;
  do {
    taken.emplace_back(kMiddle, 9);
  } while (address(taken.back()) % kPage != 0 && taken.size() < 64);
  ASSERT_EQ(address(taken.back()) % kPage, 0U);
  LargeVector<std::uint32_t> a(kMiddle, 1);
  LargeVector<std::uint32_t> b(kMiddle, 2);
  LargeVector<std::uint32_t> c(kMiddle, 3);
  const std::uintptr_t at_a = address(a);
  const std::uintptr_t at_b = address(b);
  EXPECT_EQ(at_a / kPage, address(taken.back()) / kPage);
  EXPECT_EQ(at_b / kPage, at_a / kPage);
  // A freed piece's room goes to the next piece that fits in it, before the page's untouched end.
  release(b);
  LargeVector<std::uint32_t> d(kMiddle - 100, 4);
  EXPECT_EQ(address(d), at_b);
  // Two freed neighbours make one room, which holds a piece of twice their size.
  release(a);
  release(d);
  LargeVector<std::uint32_t> e(2 * kMiddle, 5);
  EXPECT_EQ(address(e), at_a);
  // A room between two freed neighbours joins them both.
  LargeVector<std::uint32_t> f(kMiddle, 6);
  release(e);
  release(c);
  LargeVector<std::uint32_t> g(kMiddle, 7);
  EXPECT_EQ(address(g), at_a);
  EXPECT_EQ(f.front(), 6U);
  EXPECT_EQ(f.back(), 6U);
  EXPECT_EQ(g.back(), 7U);
  for (const auto& t : taken) EXPECT_EQ(t.back(), 9U);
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
        LargeVector<std::uint32_t> middle(kMiddle + t * 1024, round);
        sums[t] += values[values.size() / 2] + middle.back() - middle.front();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::uint64_t sum : sums) EXPECT_EQ(sum, 28U);
}

}  // namespace
}  // namespace large_vector_tests
}  // namespace tarnel::engine::algorithms
