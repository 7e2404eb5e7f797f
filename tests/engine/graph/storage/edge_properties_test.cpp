/*
 * Checks that a compact list of edge properties keeps its pairs, in order, through building,
 * copying, moving and assigning. Lists are built from an ordinary property list or taken out of a
 * reusable scratch list. Their contents are then compared as text or pair by pair. Lengths on both
 * sides of the change in block layout are covered, as are empty lists.
 */
#include "engine/graph/storage/edge_properties.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>

namespace tarnel::engine {
namespace edge_properties_tests {
namespace {

// Writes the numeric key and the integer value, so the properties passed in have to hold int64
// values. Order shows in the text: keys 5 and 6 with values 1 and 2 give "5=1;6=2;".
std::string pairs(const EdgeProperties& properties) {
  std::string out;
  for (const auto& [key, value] : properties) {
    out += std::to_string(key.value()) + "=" + std::to_string(value.as_int64()) + ";";
  }
  return out;
}

TEST(EdgeProperties, KeepTheListOrderAndCopyIndependently) {
  const InternedKey a = InternedKey::of("a");
  const InternedKey b = InternedKey::of("b");
  const std::string a_b = std::to_string(a.value()) + "=1;" + std::to_string(b.value()) + "=2;";
  const EdgeProperties none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.begin(), none.end());
  // Building from an empty property list must give the same empty state as default construction.
  EXPECT_TRUE(EdgeProperties(PropertyList{}).empty());

  EdgeProperties two(PropertyList{{a, Value::int64(1)}, {b, Value::int64(2)}});
  EXPECT_EQ(two.size(), 2u);
  EXPECT_EQ(pairs(two), a_b);
  EXPECT_EQ(two[1].first, b);

  EdgeProperties copy = two;
  // Assigning a property list replaces all the pairs of the copy. The original is checked next,
  // since a block shared between them would change it too.
  copy = PropertyList{{b, Value::int64(9)}};
  EXPECT_EQ(pairs(two), a_b);
  EXPECT_EQ(pairs(copy), std::to_string(b.value()) + "=9;");
  copy = two;
  EXPECT_EQ(pairs(copy), a_b);
  EXPECT_EQ(copy.to_list().size(), 2u);

  EdgeProperties moved = std::move(two);
  EXPECT_EQ(pairs(moved), a_b);
  EXPECT_TRUE(two.empty());  // NOLINT(bugprone-use-after-move): a moved list is empty
  moved = EdgeProperties();
  EXPECT_TRUE(moved.empty());
}

// Up to seven pairs the count rides in the block's address; from eight on it heads the block.
TEST(EdgeProperties, ListsOfEveryLengthKeepTheirPairsThroughCopiesAndMoves) {
  // 7 and 8 are the lengths on either side of the layout change, and 1 and 40 test well away from
  // it.
  for (const std::size_t length : {1u, 2u, 7u, 8u, 9u, 40u}) {
    SCOPED_TRACE(length);
    PropertyList list;
    for (std::size_t i = 0; i < length; ++i) {
      list.emplace_back(InternedKey(100 + i), Value::int64(static_cast<std::int64_t>(i)));
    }
    // Copied before the take below, which empties the list it reads from.
    const PropertyList expected = list;
    // Compares through both size() and the iterator distance, as both depend on the stored count.
    // A failed assertion in here leaves just this lambda, so the later steps still run.
    auto same = [&](const EdgeProperties& p) {
      ASSERT_EQ(p.size(), length);
      ASSERT_EQ(p.end() - p.begin(), static_cast<std::ptrdiff_t>(length));
      for (std::size_t i = 0; i < length; ++i) {
        EXPECT_EQ(p[i].first, expected[i].first);
        EXPECT_EQ(p[i].second.as_int64(), expected[i].second.as_int64());
      }
    };
    const EdgeProperties taken = EdgeProperties::take(list);
    same(taken);
    EdgeProperties copy = taken;
    same(copy);
    EdgeProperties moved = std::move(copy);
    same(moved);
    // Starts with a pair that is not in the expected list, so the assignment has old contents to
    // replace and leftovers would show.
    EdgeProperties assigned(PropertyList{{InternedKey(1), Value::int64(-1)}});
    assigned = moved;
    same(assigned);
    // Assigns from a temporary, whereas the assignment before it copied from a named list.
    assigned = EdgeProperties(PropertyList(expected));
    same(assigned);
    // The list was copied from above, and that must have left its own pairs in place.
    EXPECT_EQ(moved.to_list().size(), length);
  }
}

TEST(EdgeProperties, TakeEmptiesTheScratchListAndKeepsItsRoom) {
  PropertyList scratch{{InternedKey::of("w"), Value::int64(3)}};
  // Room well beyond the single pair, so the capacity check below can tell a cleared list from one
  // whose storage was given away.
  scratch.reserve(16);
  const EdgeProperties first = EdgeProperties::take(scratch);
  EXPECT_TRUE(scratch.empty());
  EXPECT_GE(scratch.capacity(), 16u);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].second.as_int64(), 3);
  // Taking from the emptied scratch list is allowed and gives an empty result.
  EXPECT_TRUE(EdgeProperties::take(scratch).empty());
}

}  // namespace
}  // namespace edge_properties_tests
}  // namespace tarnel::engine
