/*
 * Checks equality with three outcomes, where a comparison that meets null is unknown instead of
 * false. One table covers scalars, lists and maps, a second test compares very deeply nested
 * lists, and the last asks whether a list contains a value, which combines the outcomes of the
 * single comparisons. The small helpers only shorten the building of values.
 */
#include "engine/graph/cypher/values/ternary_equality.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace tarnel::engine::cypher {
namespace ternary_equality_tests {
namespace {

Value i(std::int64_t v) { return Value::int64(v); }
Value list(std::vector<Value> items) { return Value::list(std::move(items)); }
// The entries pass through prop_map_from_pairs, so a case may list its keys in any order; the
// "maps" case relies on this.
Value map(std::vector<PropEntry> entries) {
  return Value::map(prop_map_from_pairs(std::move(entries)));
}
const Value kNull = Value::null();

TEST(ValuesEqualTernary, FollowsThreeValuedEquality) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string name;
    Value a;
    Value b;
    TriBool want;
  };
  // 9007199254740993 is 2^53 + 1, which no double can hold. Converting it would round to
  // 9007199254740992 and wrongly give True, so integer and float must be compared exactly. In a
  // list one definite difference outweighs any null: [null, 1] against [2, 2] is Unknown at the
  // first element and False at the second, so the comparison cannot stop at the first Unknown.
  const Case cases[] = {
      {"nulls", kNull, kNull, TriBool::Unknown},
      {"null and integer", kNull, i(1), TriBool::Unknown},
      {"integer and float", i(1), Value::float64(1.0), TriBool::True},
      {"beyond a double", i(9007199254740993), Value::float64(9007199254740992.0), TriBool::False},
      {"nan itself", Value::float64(nan), Value::float64(nan), TriBool::False},
      {"text and integer", Value::string("a"), i(1), TriBool::False},
      {"list with null", list({i(1), i(2)}), list({i(1), kNull}), TriBool::Unknown},
      {"first element decides", list({i(1), kNull}), list({i(2), kNull}), TriBool::False},
      {"a later false wins over unknown", list({kNull, i(1)}), list({i(2), i(2)}), TriBool::False},
      {"lengths", list({i(1)}), list({i(1), i(2)}), TriBool::False},
      {"empty lists", list({}), list({}), TriBool::True},
      {"lists of mixed numbers", list({i(1)}), list({Value::float64(1.0)}), TriBool::True},
      {"maps", map({{"a", i(1)}, {"b", i(2)}}), map({{"b", i(2)}, {"a", i(1)}}), TriBool::True},
      {"map keys", map({{"a", i(1)}}), map({{"b", i(1)}}), TriBool::False},
      {"map null", map({{"a", kNull}}), map({{"a", i(1)}}), TriBool::Unknown},
      {"map sizes", map({{"a", i(1)}}), map({}), TriBool::False},
      {"text and its list", Value::string("x"), list({Value::string("x")}), TriBool::False},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(values_equal_ternary(c.a, c.b), c.want);
  }
}

// A comparison that called itself once per level would need 200000 nested calls here and could
// exhaust the call stack. Destroying the two values at the end of the test has to cope with the
// same depth.
TEST(ValuesEqualTernary, HandlesListsNestedBeyondAnyStack) {
  Value a = i(1);
  Value b = i(1);
  for (int d = 0; d < 200000; ++d) {
    // Built by moves: an initializer list would copy the whole tree at every level.
    std::vector<Value> xs;
    xs.push_back(std::move(a));
    xs.push_back(kNull);
    a = Value::list(std::move(xs));
    std::vector<Value> ys;
    ys.push_back(std::move(b));
    ys.push_back(i(2));
    b = Value::list(std::move(ys));
  }
  // The innermost pair is equal and each level adds null against 2, so no level is False and the
  // unknown has to survive all the way up.
  EXPECT_EQ(values_equal_ternary(a, b), TriBool::Unknown);
}

// Membership is an "or" over the elements. An empty list gives False even for null, because
// nothing is compared. For 2 in [1, null] the results are False and Unknown, which make Unknown,
// while 1 in the same list is True whatever the null might be.
TEST(ListAnyEqualTernary, AnswersMembership) {
  EXPECT_EQ(list_any_equal_ternary(kNull, {}), TriBool::False);
  const std::vector<Value> with_null{i(1), kNull};
  EXPECT_EQ(list_any_equal_ternary(kNull, with_null), TriBool::Unknown);
  EXPECT_EQ(list_any_equal_ternary(i(2), with_null), TriBool::Unknown);
  EXPECT_EQ(list_any_equal_ternary(i(1), with_null), TriBool::True);
  const std::vector<Value> plain{i(1), i(3)};
  EXPECT_EQ(list_any_equal_ternary(i(2), plain), TriBool::False);
}

}  // namespace
}  // namespace ternary_equality_tests
}  // namespace tarnel::engine::cypher
