/*
 * Checks how the JSON value tree orders and replaces object keys and which kind a number keeps
 * inside a Value. Key order is read from the serialised text, so the first test depends on
 * to_json_text as well as on Object.
 */
#include "engine/base/json/value_tree.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/base/json/writer.h"

namespace tarnel::engine::json {
namespace value_tree_tests {
namespace {

TEST(ValueTree, ObjectsReplaceAndSortByUnsignedBytes) {
  Object o;
  o.insert("nodes", Value::u64(1));
  o.insert("node_id", Value::u64(2));
  o.insert("node", Value::u64(3));
  o.insert("node", Value::u64(4));
  o.insert("\xff", Value::u64(5));
  o.insert("~", Value::u64(6));
  EXPECT_EQ(o.size(), 5u);
  EXPECT_EQ(o.find("node")->as_number().u64(), 4u);
  EXPECT_EQ(o.find("missing"), nullptr);
  // A signed char comparison would put \xff (-1) first instead of last. "node" precedes "node_id"
  // because a prefix sorts first.
  EXPECT_EQ(to_json_text(Value(o)), "{\"node\":4,\"node_id\":2,\"nodes\":1,\"~\":6,\"\xff\":5}");
  EXPECT_TRUE(o.erase("~"));
  EXPECT_FALSE(o.erase("~"));
}

TEST(ValueTree, NumbersKeepTheirKind) {
  // A non-negative i64 is held as u64; only negative values stay i64.
  EXPECT_TRUE(Value::i64(0).as_number().is_u64());
  EXPECT_TRUE(Value::i64(-1).as_number().is_i64());
  EXPECT_TRUE(Value::f64(1.0).as_number().is_f64());
  EXPECT_TRUE(Value::f64(std::numeric_limits<double>::quiet_NaN()).is_null());
  EXPECT_TRUE(Value::f32(std::numeric_limits<float>::infinity()).is_null());
  // Equality compares the kind too, so 1 and 1.0 differ.
  EXPECT_NE(Value::u64(1), Value::f64(1.0));
  EXPECT_EQ(Value::i64(-3).as_number().as_f64(), -3.0);
  EXPECT_EQ(Value("x"), Value(std::string("x")));
}

}  // namespace
}  // namespace value_tree_tests
}  // namespace tarnel::engine::json
