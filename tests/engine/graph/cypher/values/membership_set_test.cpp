/*
 * Checks IN-list membership, both with a plain scan of a short list and with the index built for a
 * longer one. membership_set_build prepares the values; membership_set_contains_ternary then
 * answers True, False or Unknown, and membership_set_contains reduces that to a bool. The two ways
 * of searching must give the same answer, so most cases run at both lengths. The last test looks
 * inside the index to see how values are turned into keys and which are left for scanning.
 */
#include "engine/graph/cypher/values/membership_set.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/datatypes/calendar.h"

namespace tarnel::engine::cypher {
namespace membership_set_tests {
namespace {

Value i(std::int64_t v) { return Value::int64(v); }
Value f(double v) { return Value::float64(v); }

// `head` followed by the integers 100, 101, ... up to `size` values.
std::vector<Value> padded(std::vector<Value> head, std::size_t size) {
  // Padding starts at 100 so that no filler equals a probe of the table and turns an expected miss
  // into a hit. A head already at the requested size is returned unchanged.
  for (std::int64_t n = 100; head.size() < size; ++n) head.push_back(i(n));
  return head;
}

// One membership question with its three-valued answer. The list holds just the interesting
// values, since the test grows it to each length.
struct Case {
  std::string name;
  std::vector<Value> list;  // the first values; integers pad it
  Value probe;
  TriBool want;
};

// Each case is answered alike by a list of 8 values (no index) and of 12 (indexed).
TEST(MembershipSet, ShortAndIndexedListsAnswerAlike) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Date day = *make_date(2024, 1, 1);
  // Unknown arises from null, not from NaN: a NaN probe is a definite False. Nested values follow
  // the same logic, so [1, null] against [1, 1] is Unknown because the null might be 1. Unlike in
  // the filter equality, list members match across number kinds here, and [1, 2] finds [1, 2.0].
  const Case cases[] = {
      {"integral float finds integer", {i(2)}, f(2.0), TriBool::True},
      {"integer finds integral float", {f(2.0)}, i(2), TriBool::True},
      {"fraction does not", {i(2)}, f(2.5), TriBool::False},
      {"beyond 2^53 no rounding", {f(9007199254740992.0)}, i(9007199254740993), TriBool::False},
      {"at 2^53", {f(9007199254740992.0)}, i(9007199254740992), TriBool::True},
      {"large integer and float", {i(9007199254740992)}, f(9007199254740992.0), TriBool::True},
      {"negative zero among integers", {i(0)}, f(-0.0), TriBool::True},
      {"unique id", {Value::unique_id(7)}, i(7), TriBool::True},
      {"nan never matches", {f(nan)}, f(nan), TriBool::False},
      {"text finds list form", {Value::string("[\"x\"]")}, Value::string("x"), TriBool::True},
      {"list form finds text", {Value::string("x")}, Value::string("[\"x\"]"), TriBool::True},
      {"date finds midnight",
       {Value::timestamp(*make_timestamp(day, 0, 0, 0))},
       Value::date_time(day),
       TriBool::True},
      {"midnight finds date",
       {Value::date_time(day)},
       Value::timestamp(*make_timestamp(day, 0, 0, 0)),
       TriBool::True},
      {"fraction of a second",
       {Value::timestamp(*make_timestamp(day, 1, 2, 3, 500))},
       Value::timestamp(*make_timestamp(day, 1, 2, 3, 500)),
       TriBool::True},
      {"date not found at a later second",
       {Value::date_time(day)},
       Value::timestamp(*make_timestamp(day, 0, 0, 1)),
       TriBool::False},
      {"boolean", {Value::boolean(false)}, Value::boolean(false), TriBool::True},
      {"list member", {Value::list({i(1), i(2)})}, Value::list({i(1), f(2.0)}), TriBool::True},
      {"map member",
       {Value::map(prop_map_from_pairs({{"a", i(1)}}))},
       Value::map(prop_map_from_pairs({{"a", i(1)}})),
       TriBool::True},
      {"list with null member",
       {Value::list({i(1), Value::null()})},
       Value::list({i(1), i(1)}),
       TriBool::Unknown},
      {"point", {Value::point(1, 2)}, Value::point(1, 2), TriBool::True},
      {"null among members", {Value::null()}, i(5), TriBool::Unknown},
      {"null probe", {i(1)}, Value::null(), TriBool::Unknown},
      {"absent", {i(1)}, i(5), TriBool::False},
  };
  for (const Case& c : cases) {
    for (std::size_t size : {std::size_t{8}, std::size_t{12}}) {
      SCOPED_TRACE(c.name + " / " + std::to_string(size));
      const MembershipSet set = membership_set_build(padded(c.list, size));
      // Size 8 stays below the limit and is scanned, while 12 is above it and gets an index.
      // Without this check both runs could take the same path unnoticed.
      EXPECT_EQ(set.index.has_value(), size >= 9);
      EXPECT_EQ(membership_set_contains_ternary(set, c.probe), c.want);
      // The two-valued form counts Unknown as not contained.
      EXPECT_EQ(membership_set_contains(set, c.probe), c.want == TriBool::True);
    }
  }
}

TEST(MembershipSet, EmptySetHoldsNothingNotEvenNull) {
  const MembershipSet set = membership_set_build({});
  // Null is usually Unknown, but an empty list has no member it could equal, so the answer is a
  // definite False.
  EXPECT_EQ(membership_set_contains_ternary(set, Value::null()), TriBool::False);
  EXPECT_FALSE(membership_set_contains(set, i(1)));
}

TEST(MembershipSet, NullInTheListMakesAMissUnknownOnlyInThreeValuedTests) {
  std::vector<Value> values;
  // Nine integers and a null make ten values, enough for the index.
  for (int n = 1; n <= 9; ++n) values.push_back(i(n));
  values.push_back(Value::null());
  const MembershipSet set = membership_set_build(values);
  ASSERT_TRUE(set.index.has_value());
  EXPECT_TRUE(set.has_null);
  // A real match wins over the null: 5 is present, so the answer is True. The absent 10 could be
  // what the null stands for, hence Unknown below.
  EXPECT_EQ(membership_set_contains_ternary(set, i(5)), TriBool::True);
  EXPECT_EQ(membership_set_contains_ternary(set, i(10)), TriBool::Unknown);
  EXPECT_FALSE(membership_set_contains(set, i(10)));
  EXPECT_EQ(membership_set_contains_ternary(set, f(9.0)), TriBool::True);
}

TEST(MembershipIndex, NormalisesKeysAndKeepsTheRestForTheScan) {
  const MembershipSet set =
      membership_set_build(padded({f(2.0), f(2.5), f(9007199254740992.0), Value::string("[\"a\"]"),
                                   Value::point(1, 2), f(std::numeric_limits<double>::quiet_NaN())},
                                  10));
  // The optional holds a handle to the index, hence two dereferences. Dereferencing an empty
  // optional is undefined, so the list must be long enough to be indexed.
  const MembershipIndex& index = **set.index;
  // The float 2.0 is filed under the integer key 2, which lets integer and float probes meet at
  // one key.
  EXPECT_TRUE(index.scalars.contains(ScalarKey{ScalarKeyKind::Int64, 2}));
  EXPECT_TRUE(index.strings.contains("a"));
  // A text in list form is filed twice, once as written and once unwrapped, so that either
  // spelling finds it.
  EXPECT_TRUE(index.strings.contains("[\"a\"]"));
  // The large float and the point are scanned; NaN is stored nowhere.
  EXPECT_EQ(index.residual.size(), 2u);
  // The padding integers account for 4 of the 7 keys and the floats for the rest.
  EXPECT_EQ(index.scalars.size(), 2u + 1u + 4u);
}

}  // namespace
}  // namespace membership_set_tests
}  // namespace tarnel::engine::cypher
