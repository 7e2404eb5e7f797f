/*
 * Exercises the sort-key comparison and the stable index sort on plain values, with no query,
 * executor or rows. The helper sorted wraps each value in a one-key list, asks
 * stable_order_by_keys for an order of indexes and renders the keys in that order. The null
 * placement cases build their flags from an OrderItem through sort_key_flags, so they cover that
 * mapping too; the others write the flags out.
 */
#include "engine/graph/cypher/exec/projection/order_by_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/ast/render.h"

namespace tarnel::engine::cypher {
namespace order_by_keys_tests {
namespace {

std::string render(const std::vector<Value>& values) {
  std::string out;
  for (const Value& v : values) {
    if (!out.empty()) out += ", ";
    debug_append(out, v);
  }
  return out;
}

// Sorts single-key lists and renders the keys in sorted order.
std::string sorted(std::vector<Value> values, SortKeyFlags flags) {
  std::vector<std::vector<Value>> keys;
  for (Value& v : values) keys.push_back({std::move(v)});
  std::vector<SortKeyFlags> all = {flags};
  std::vector<Value> out;
  // The sort yields indexes and leaves keys in input order, so each key is looked up through its
  // index.
  for (std::size_t i : stable_order_by_keys(keys, all)) out.push_back(keys[i][0]);
  return render(out);
}

OrderItem item(bool ascending, std::optional<NullsOrder> nulls) {
  OrderItem it;
  it.ascending = ascending;
  it.nulls = nulls;
  return it;
}

TEST(OrderByKeysCmp, PlacesNullsByTheirOwnFlag) {
  struct Case {
    const char* name;
    OrderItem item;
    const char* expected;
  };
  // An explicit nulls choice overrides the direction; without one, null behaves as the greatest
  // value, last ascending and first descending.
  const Case cases[] = {
      {"ascending", item(true, std::nullopt), "Int64(1), Int64(3), Null"},
      {"descending", item(false, std::nullopt), "Null, Int64(3), Int64(1)"},
      {"ascending nulls first", item(true, NullsOrder::First), "Null, Int64(1), Int64(3)"},
      {"descending nulls last", item(false, NullsOrder::Last), "Int64(3), Int64(1), Null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sorted({Value::int64(3), Value::null(), Value::int64(1)}, sort_key_flags(c.item)),
              c.expected);
  }
}

TEST(OrderByKeysCmp, OrdersKindsByTheTotalOrderAndKeepsTiesInArrivalOrder) {
  // Kinds are ranked before values: string, boolean, then numbers. Integers and floats share one
  // numeric order, so 2.0 and 2 tie and the float comes first because it arrived first.
  EXPECT_EQ(sorted({Value::int64(5), Value::boolean(true), Value::string("s"), Value::float64(2.0),
                    Value::int64(2)},
                   {true, true}),
            "String(\"s\"), Boolean(true), Float64(2.0), Int64(2), Int64(5)");
  // Descending reverses the comparison but not the ties: 5 arrived before 5.0 and stays before it.
  EXPECT_EQ(sorted({Value::int64(5), Value::float64(5.0), Value::int64(7)}, {false, false}),
            "Int64(7), Int64(5), Float64(5.0)");
}

TEST(OrderByKeysCmp, ComparesAsManyKeysAsFlagsCountingMissingKeysAsNull) {
  std::vector<SortKeyFlags> flags = {{true, true}, {true, true}};
  std::vector<Value> shorter = {Value::int64(1)};
  std::vector<Value> longer = {Value::int64(1), Value::int64(0)};
  // The absent second key counts as null, which sorts after 0 under these flags, so the shorter
  // list compares greater.
  EXPECT_TRUE(order_by_keys_cmp(shorter, longer, flags) > 0);
  std::vector<Value> with_null = {Value::int64(1), Value::null()};
  EXPECT_TRUE(order_by_keys_cmp(shorter, with_null, flags) == 0);
  std::vector<SortKeyFlags> one = {{true, true}};
  // A single flag limits the comparison to the first key, where 1 equals 1.
  EXPECT_TRUE(order_by_keys_cmp(shorter, longer, one) == 0);
  // The second key decides only after the first ties.
  std::vector<Value> a = {Value::int64(1), Value::int64(9)};
  std::vector<Value> b = {Value::int64(2), Value::int64(0)};
  // The second keys, 9 and 0, would give the opposite answer, but 1 < 2 has already settled it.
  EXPECT_TRUE(order_by_keys_cmp(a, b, flags) < 0);
}

TEST(StableOrderByKeys, KeepsEqualKeysInInputOrderOnBothSortPaths) {
  for (std::size_t n : {20u, 21u, 500u}) {
    SCOPED_TRACE(n);
    std::vector<std::vector<Value>> keys;
    for (std::size_t i = 0; i < n; ++i) {
      keys.push_back({Value::int64(static_cast<std::int64_t>(i % 3)),
                      Value::int64(static_cast<std::int64_t>(i))});
    }
    // One flag for two-value keys keeps the second value, the input index, out of the comparison.
    // For 20 rows the order starts with indexes 2, 5, 8, 11, 14, 17, whose first key is 2.
    std::vector<SortKeyFlags> flags = {{false, false}};
    std::vector<std::size_t> order = stable_order_by_keys(keys, flags);
    ASSERT_EQ(order.size(), n);
    for (std::size_t i = 1; i < n; ++i) {
      std::int64_t prev = keys[order[i - 1]][0].as_int64(), cur = keys[order[i]][0].as_int64();
      ASSERT_GE(prev, cur);
      if (prev == cur) {
        EXPECT_LT(order[i - 1], order[i]);
      }
    }
  }
}

}  // namespace
}  // namespace order_by_keys_tests
}  // namespace tarnel::engine::cypher
