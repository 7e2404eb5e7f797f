// When the large-array allocator's new blocks ask for huge pages: always until a huge-page block
// came in slowly for its size, then not for a while, then again.

#include "engine/graph/algorithms/huge_page_choice.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnel::engine::algorithms {
namespace huge_page_choice_tests {
namespace {

constexpr std::size_t kPage = std::size_t{2} << 20;
constexpr std::int64_t kStart = 1'000'000'000'000;

struct Block {
  std::size_t bytes;
  std::uint64_t nanoseconds;
};

struct Case {
  std::string name;
  std::vector<Block> blocks;  // each faulted in at kStart
  // (nanoseconds after kStart, whether a block made then asks for huge pages)
  std::vector<std::pair<std::int64_t, bool>> then;
};

TEST(HugePageChoice, SmallPagesFollowASlowHugePageForAWhile) {
  const std::vector<Case> cases = {
      {"no block yet", {}, {{0, true}, {-kStart, true}}},
      {"quick blocks", {{kPage, 200'000}, {2 * kPage, 400'000}}, {{0, true}, {1, true}}},
      {"a block at the limit for its size",
       {{kPage, kSlowHugePageNanoseconds}, {3 * kPage, 3 * kSlowHugePageNanoseconds}},
       {{0, true}}},
      {"a slow block",
       {{kPage, kSlowHugePageNanoseconds + 1}},
       {{0, false}, {kSmallPagesNanoseconds - 1, false}, {kSmallPagesNanoseconds, true}}},
      {"a block of two pages slower than two pages take",
       {{2 * kPage, 2 * kSlowHugePageNanoseconds + 1}},
       {{0, false}, {kSmallPagesNanoseconds, true}}},
      {"a part of a page counts as a page",
       {{kPage + 1, 2 * kSlowHugePageNanoseconds}},
       {{0, true}}},
      {"a quick block after a slow one does not end the while",
       {{kPage, 8'000'000}, {kPage, 100'000}},
       {{1, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HugePageChoice choice;
    for (const Block& block : c.blocks) choice.faulted_in(block.bytes, block.nanoseconds, kStart);
    for (const auto& [after, huge] : c.then) EXPECT_EQ(choice.huge_pages(kStart + after), huge);
  }
}

TEST(HugePageChoice, ALaterSlowBlockStartsTheWhileAgain) {
  HugePageChoice choice;
  choice.faulted_in(kPage, 8'000'000, kStart);
  const std::int64_t later = kStart + kSmallPagesNanoseconds;
  ASSERT_TRUE(choice.huge_pages(later));
  choice.faulted_in(kPage, 8'000'000, later);
  EXPECT_FALSE(choice.huge_pages(later + kSmallPagesNanoseconds - 1));
  EXPECT_TRUE(choice.huge_pages(later + kSmallPagesNanoseconds));
}

}  // namespace
}  // namespace huge_page_choice_tests
}  // namespace tarnel::engine::algorithms
