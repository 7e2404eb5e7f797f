// The fused operators' group index finds every filed group by its hash and key, keeps groups of
// one hash apart by the caller's equality, and finds nothing it was not given.

#include "engine/graph/cypher/exec/fused/group_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnel::engine::cypher {
namespace group_index_test {
namespace {

struct Case {
  std::string name;
  std::uint64_t (*hash_of)(std::uint32_t key);
};

TEST(FusedGroupIndex, FindsEveryGroupThroughGrowthAndCollisions) {
  const std::vector<Case> cases = {
      {"distinct hashes",
       +[](std::uint32_t k) -> std::uint64_t { return std::uint64_t{k} * 0x100000001B3ULL; }},
      {"one hash for all", +[](std::uint32_t) -> std::uint64_t { return std::uint64_t{42}; }},
      {"equal low bits", +[](std::uint32_t k) -> std::uint64_t { return std::uint64_t{k} << 40; }},
      {"few hashes", +[](std::uint32_t k) -> std::uint64_t { return std::uint64_t{k % 7}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Group g holds key 3 * g, so keys not divisible by 3 are never filed.
    std::vector<std::uint32_t> keys;
    FusedGroupIndex index;
    const auto find = [&](std::uint32_t key) {
      return index.find(c.hash_of(key), [&](std::uint32_t g) { return keys[g] == key; });
    };
    for (std::uint32_t g = 0; g < 500; ++g) {
      const std::uint32_t key = 3 * g;
      ASSERT_EQ(find(key), std::nullopt);
      index.insert(c.hash_of(key), g);
      keys.push_back(key);
    }
    for (std::uint32_t g = 0; g < 500; ++g) {
      EXPECT_EQ(find(3 * g), std::optional<std::uint32_t>(g));
      EXPECT_EQ(find(3 * g + 1), std::nullopt);
    }
  }
}

TEST(FusedGroupIndex, AnEmptyIndexFindsNothing) {
  const FusedGroupIndex index;
  EXPECT_EQ(index.find(0, [](std::uint32_t) { return true; }), std::nullopt);
}

}  // namespace
}  // namespace group_index_test
}  // namespace tarnel::engine::cypher
