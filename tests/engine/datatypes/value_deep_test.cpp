// Values nested a million deep go through every operation on the ordinary test thread stack:
// none of them may recurse per level.

#include <gtest/gtest.h>

#include <string>

#include "engine/base/siphash.h"
#include "engine/datatypes/value.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/datatypes/value_text.h"

namespace tarnel::engine {
namespace value_deep_tests {
namespace {

constexpr int kDepth = 1'000'000;

// [[[ ... [leaf] ... ]]], `depth` lists around the leaf; every tenth level is a one-entry map.
Value nest(Value leaf, int depth, bool with_maps) {
  Value v = std::move(leaf);
  for (int i = 0; i < depth; ++i) {
    if (with_maps && i % 10 == 5) {
      std::vector<PropEntry> entries;
      entries.push_back(PropEntry{"k", std::move(v)});
      v = Value::map(prop_map_from_pairs(std::move(entries)));
    } else {
      std::vector<Value> items;
      items.push_back(std::move(v));
      v = Value::list(std::move(items));
    }
  }
  return v;
}

TEST(DeepValues, EveryOperationHandlesAMillionLevels) {
  for (bool with_maps : {false, true}) {
    SCOPED_TRACE(with_maps ? "lists and maps" : "lists");
    Value a = nest(Value::int64(1), kDepth, with_maps);
    Value same = value_clone(a);
    Value other = nest(Value::float64(1), kDepth, with_maps);

    EXPECT_TRUE(value_eq(a, same));
    EXPECT_FALSE(value_eq(a, other));
    EXPECT_EQ(value_cmp(a, same), std::strong_ordering::equal);
    EXPECT_EQ(value_cmp(a, other), std::strong_ordering::less);  // Int64 ranks before Float64
    EXPECT_EQ(value_compare(a, same), std::partial_ordering::unordered);

    SipHasher13 h1(3, 4), h2(3, 4);
    hash_value(a, h1);
    hash_value(same, h2);
    EXPECT_EQ(h1.finish(), h2.finish());
    EXPECT_NE(value_hash(a), value_hash(other));

    std::string text = value_to_export_text(a);
    if (with_maps) {
      EXPECT_EQ(text.size(), 2 * kDepth + 1 + 3 * (kDepth / 10));  // "{k: }" per tenth level
    } else {
      EXPECT_EQ(text.size(), 2 * kDepth + 1);
      EXPECT_EQ(text.substr(kDepth - 2, 5), "[[1]]");
    }
  }
}

}  // namespace
}  // namespace value_deep_tests
}  // namespace tarnel::engine
