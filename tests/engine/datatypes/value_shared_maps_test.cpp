// A map that holds one shared map twice, step after step, is a few dozen maps in memory but
// expands to 2^depth leaves. Its count as expanded is kept with each map; equality, both orders
// and the hash walk each distinct map (or pair of maps) once, so they answer at any depth, and
// still tell apart two such values that differ in one leaf.

#include <gtest/gtest.h>

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"

namespace tarnel::engine {
namespace value_shared_maps_tests {
namespace {

Value pair_map(const Value& a, const Value& b) {
  std::vector<PropEntry> entries;
  entries.push_back(PropEntry{"a", a});
  entries.push_back(PropEntry{"b", b});
  return Value::map(prop_map_from_pairs(std::move(entries)));
}

// {a: m, b: m} `depth` times over `leaf`, each level built afresh (no handle shared with another
// call), as reduce(m = leaf, x IN range(1, depth) | {a: m, b: m}) builds it.
Value doubled(const Value& leaf, int depth) {
  Value m = leaf;
  for (int i = 0; i < depth; ++i) m = pair_map(m, m);
  return m;
}

TEST(SharedMaps, CountWhatTheyExpandTo) {
  struct Case {
    const char* name;
    Value value;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"a scalar", Value::int64(1), 1},
      {"an empty map", Value::map(PropMap()), 1},
      {"one level over an empty map", doubled(Value::map(PropMap()), 1), 3},
      {"three levels", doubled(Value::map(PropMap()), 3), 15},
      {"forty levels", doubled(Value::map(PropMap()), 40), (std::uint64_t{1} << 41) - 1},
      {"a list of one map twice",
       Value::list({doubled(Value::int64(1), 2), doubled(Value::int64(1), 2)}), 15},
      {"a map over a nested list",
       pair_map(Value::list({Value::list({Value::int64(1)})}), Value::int64(2)), 5},
      {"a node counts one", Value::node(NodeValue{7, {"P"}, doubled(Value::int64(1), 3).as_map()}),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(value_expanded_count(c.value), c.expected);
  }
}

TEST(SharedMaps, SettingAnEntryKeepsTheCount) {
  PropMap map = doubled(Value::int64(1), 3).as_map();  // 2 entries of 7 values each: 14
  const PropMap before = map;
  prop_map_set(map, "c", Value::list({Value::int64(1), Value::int64(2)}));
  EXPECT_EQ(map.expanded_values(), 17U);
  prop_map_set(map, "a", Value::int64(5));
  EXPECT_EQ(map.expanded_values(), 11U);
  EXPECT_EQ(before.expanded_values(), 14U);  // the shared holder keeps what it saw
}

TEST(SharedMaps, CompareAndHashAtAnyDepth) {
  constexpr int kDepth = 64;
  const Value a = doubled(Value::int64(1), kDepth);
  const Value b = doubled(Value::int64(1), kDepth);
  const Value other = doubled(Value::int64(2), kDepth);
  const Value float_one = doubled(Value::float64(1.0), kDepth);
  EXPECT_TRUE(value_eq(a, b));
  EXPECT_EQ(value_cmp(a, b), std::strong_ordering::equal);
  EXPECT_EQ(value_total_cmp(a, b), std::strong_ordering::equal);
  EXPECT_EQ(value_hash(a), value_hash(b));

  EXPECT_FALSE(value_eq(a, other));
  EXPECT_EQ(value_cmp(a, other), std::strong_ordering::less);
  EXPECT_EQ(value_cmp(other, a), std::strong_ordering::greater);
  EXPECT_EQ(value_total_cmp(a, other), std::strong_ordering::less);
  EXPECT_NE(value_hash(a), value_hash(other));

  // Apart under equality and the structural order, one under the total order (1 = 1.0).
  EXPECT_FALSE(value_eq(a, float_one));
  EXPECT_NE(value_cmp(a, float_one), std::strong_ordering::equal);
  EXPECT_EQ(value_total_cmp(a, float_one), std::strong_ordering::equal);

  // Inside lists, and one side a different shape at the bottom.
  const Value la = Value::list({a, Value::int64(3)});
  const Value lb = Value::list({b, Value::int64(3)});
  const Value lc = Value::list({b, Value::int64(4)});
  EXPECT_TRUE(value_eq(la, lb));
  EXPECT_EQ(value_hash(la), value_hash(lb));
  EXPECT_FALSE(value_eq(la, lc));
  EXPECT_EQ(value_total_cmp(la, lc), std::strong_ordering::less);
}

// The digests of a small map's hash and a large one's agree across handles: equal values built
// apart hash alike at every size around the digest threshold.
TEST(SharedMaps, EqualMapsHashAlikeAroundTheDigestSize) {
  for (int depth = 0; depth < 10; ++depth) {
    SCOPED_TRACE(depth);
    const Value a = doubled(Value::string("x"), depth);
    const Value b = doubled(Value::string("x"), depth);
    EXPECT_EQ(value_hash(a), value_hash(b));
    EXPECT_TRUE(value_eq(a, b));
    EXPECT_NE(value_hash(a), value_hash(doubled(Value::string("y"), depth)));
  }
}

}  // namespace
}  // namespace value_shared_maps_tests
}  // namespace tarnel::engine
