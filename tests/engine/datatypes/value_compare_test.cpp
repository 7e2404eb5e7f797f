/*
 * Tables of value pairs are run through the three ways of relating values, and each outcome is
 * checked against a written one. value_compare works across numeric and date-like kinds and may
 * give no order at all, value_cmp gives a total order that puts kind before content, and value_eq
 * accepts only values of the same kind and content. The exact integer-against-float comparisons
 * are tested directly at the end. Orderings pass through name_of first, so the tables can hold
 * plain words, and SCOPED_TRACE adds the row's name to a failure.
 */
#include "engine/datatypes/value_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/datatypes/calendar.h"

namespace tarnel::engine {
namespace value_compare_tests {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Dereferences the result of make_date without a check, so the arguments must form a date that
// exists on the calendar.
Date date(std::int64_t y, unsigned m, unsigned d) { return *make_date(y, m, d); }

// The day and the time of day must both be valid, since neither result is checked before it is
// dereferenced. Nanoseconds default to 0 for rows that need only whole seconds.
Value ts(std::int64_t y, unsigned m, unsigned d, unsigned hh, unsigned mm, unsigned ss,
         std::uint32_t ns = 0) {
  return Value::timestamp(*make_timestamp(date(y, m, d), hh, mm, ss, ns));
}

// Takes the pairs by value so that each Value can be moved into its entry; the names are copied.
PropMap props(std::vector<std::pair<std::string, Value>> pairs) {
  std::vector<PropEntry> entries;
  for (auto& [k, v] : pairs) entries.push_back(PropEntry{k, std::move(v)});
  return prop_map_from_pairs(std::move(entries));
}

Value list(std::vector<Value> items) { return Value::list(std::move(items)); }

// Whatever matches none of the three named orderings is unordered, which is the fall-through
// result "Incomparable".
std::string name_of(std::partial_ordering o) {
  if (o == std::partial_ordering::less) return "Less";
  if (o == std::partial_ordering::greater) return "Greater";
  if (o == std::partial_ordering::equivalent) return "Equal";
  return "Incomparable";
}

// The explicit conversion picks the partial_ordering overload; passing `o` as it is would make
// this function call itself without end. A strong ordering never comes out as "Incomparable".
std::string name_of(std::strong_ordering o) { return name_of(std::partial_ordering(o)); }

// value_compare orders by meaning where two kinds share one, and answers unordered where they
// don't. Several rows swap the operands, because a mixed-kind comparison has to reverse its result
// with them.
TEST(ValueCompare, ExactCrossKindOrder) {
  struct Case {
    std::string name;
    Value a, b;
    std::string expected;
  };
  const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::vector<Case> cases;
  // 9007199254740993 is 2^53 + 1, which a double can't hold. Converting the integer would round it
  // to 9007199254740992 and give "Equal", so the comparison has to be exact.
  cases.push_back({"int above float beyond 2^53", Value::int64(9007199254740993),
                   Value::float64(9007199254740992.0), "Greater"});
  cases.push_back({"float above int", Value::float64(2.5), Value::int64(2), "Greater"});
  // Truncating -2.5 gives -2, the same as the integer, so the dropped fraction must decide, and
  // here it points downwards.
  cases.push_back({"negative float below int", Value::float64(-2.5), Value::int64(-2), "Less"});
  cases.push_back({"infinity above max int", Value::float64(kInf), Value::int64(kMax), "Greater"});
  cases.push_back({"-infinity below min int", Value::float64(-kInf), Value::int64(kMin), "Less"});
  // The largest int64 is 2^63 - 1. As a double it would round up to 2^63 and seem equal, while
  // 2^63 itself doesn't fit in an int64, so this bound needs a range check before any cast.
  cases.push_back({"2^63 as float above max int", Value::float64(9223372036854775808.0),
                   Value::int64(kMax), "Greater"});
  // Unlike the upper bound, -2^63 is both a valid int64 and an exact double, so the lower end of
  // the range is inclusive.
  cases.push_back({"-2^63 as float equals min int", Value::float64(-9223372036854775808.0),
                   Value::int64(kMin), "Equal"});
  cases.push_back({"int 1 and float 1.0", Value::int64(1), Value::float64(1.0), "Equal"});
  // NaN has no order on either side, nor against another NaN.
  cases.push_back({"NaN with int", Value::float64(kNaN), Value::int64(1), "Incomparable"});
  cases.push_back({"int with NaN", Value::int64(1), Value::float64(kNaN), "Incomparable"});
  cases.push_back({"NaN with NaN", Value::float64(kNaN), Value::float64(kNaN), "Incomparable"});
  cases.push_back({"float with float", Value::float64(-0.0), Value::float64(0.0), "Equal"});
  // 4000000000 is above the signed 32-bit maximum. Read as signed it would be -294967296, which is
  // below -1, and the result would flip to "Less".
  cases.push_back({"unique id widens without sign", Value::unique_id(4000000000u), Value::int64(-1),
                   "Greater"});
  cases.push_back({"unique id and float", Value::unique_id(3), Value::float64(3.5), "Less"});
  cases.push_back({"float and unique id", Value::float64(3.5), Value::unique_id(3), "Greater"});
  cases.push_back({"unique ids", Value::unique_id(1), Value::unique_id(2), "Less"});
  // Null takes part in this order: it equals itself and stands below zero, rather than being
  // unordered.
  cases.push_back({"null and null", Value(), Value(), "Equal"});
  cases.push_back({"null and zero", Value(), Value::int64(0), "Less"});
  cases.push_back({"zero and null", Value::int64(0), Value(), "Greater"});
  // "B" is byte 0x42 and "a" is 0x61, so upper case comes first; no locale or case folding is
  // applied.
  cases.push_back({"texts byte-wise", Value::string("B"), Value::string("a"), "Less"});
  cases.push_back({"booleans", Value::boolean(false), Value::boolean(true), "Less"});
  cases.push_back({"dates", Value::date_time(date(2024, 3, 1)), Value::date_time(date(2024, 2, 29)),
                   "Greater"});
  // Text set against a date is read as a date first, so these rows also fix which spellings are
  // accepted.
  cases.push_back(
      {"text date", Value::string("2024-03-01"), Value::date_time(date(2024, 3, 1)), "Equal"});
  cases.push_back({"slashed text date", Value::string("2024/03/01"),
                   Value::date_time(date(2024, 3, 1)), "Equal"});
  // With dashes and the year last, the day comes first: 2 March is after 1 March. Read month-first
  // it would be 3 February and give "Less".
  cases.push_back({"day-first text date", Value::string("02-03-2024"),
                   Value::date_time(date(2024, 3, 1)), "Greater"});
  // With slashes and the year last, the month comes first: this is 1 March. Read day-first it
  // would be 3 January and give "Less".
  cases.push_back({"month-first text date", Value::string("03/01/2024"),
                   Value::date_time(date(2024, 3, 1)), "Equal"});
  cases.push_back(
      {"date and text", Value::date_time(date(2024, 3, 1)), Value::string("2024-03-02"), "Less"});
  // A time of day makes the text unreadable as a plain date, so the pair is unordered instead of
  // the time being dropped.
  cases.push_back({"text date with time", Value::string("2024-03-01 10:00"),
                   Value::date_time(date(2024, 3, 1)), "Incomparable"});
  cases.push_back({"text that is no date", Value::string("soon"),
                   Value::date_time(date(2024, 3, 1)), "Incomparable"});
  // Against a timestamp, a date stands for midnight at its start. The following rows show that one
  // second, or even one nanosecond, past midnight already counts as later.
  cases.push_back(
      {"date and midnight", Value::date_time(date(2024, 3, 1)), ts(2024, 3, 1, 0, 0, 0), "Equal"});
  cases.push_back({"date and a second past midnight", Value::date_time(date(2024, 3, 1)),
                   ts(2024, 3, 1, 0, 0, 1), "Less"});
  cases.push_back({"timestamp and the date before", ts(2024, 3, 1, 0, 0, 0, 1),
                   Value::date_time(date(2024, 3, 1)), "Greater"});
  cases.push_back({"timestamp and an earlier date", ts(2024, 3, 1, 5, 0, 0),
                   Value::date_time(date(2024, 3, 2)), "Less"});
  cases.push_back({"timestamps by nanoseconds", ts(2024, 3, 1, 5, 0, 0, 1),
                   ts(2024, 3, 1, 5, 0, 0, 2), "Less"});
  cases.push_back(
      {"text timestamp", Value::string("2024-03-01T10:00:00"), ts(2024, 3, 1, 10, 0, 0), "Equal"});
  // A text holding only a date is also taken as midnight here, which puts it before 10:00 on the
  // same day.
  cases.push_back({"text date against timestamp", Value::string("2024-03-01"),
                   ts(2024, 3, 1, 10, 0, 0), "Less"});
  cases.push_back(
      {"timestamp against text", ts(2024, 3, 1, 10, 0, 0), Value::string("03/01/2024"), "Greater"});
  // Fractional seconds in text aren't accepted, so the result is unordered even though the whole
  // seconds agree.
  cases.push_back({"text timestamp with fraction", Value::string("2024-03-01T10:00:00.5"),
                   ts(2024, 3, 1, 10, 0, 0), "Incomparable"});
  // Lists, points, durations and node refs have no order here, not even between identical values.
  // An unordered result therefore doesn't mean that two values differ; value_eq answers that.
  cases.push_back(
      {"equal lists", list({Value::int64(1)}), list({Value::int64(1)}), "Incomparable"});
  cases.push_back({"equal points", Value::point(1, 2), Value::point(1, 2), "Incomparable"});
  cases.push_back(
      {"equal durations", Value::duration({1, 2, 3}), Value::duration({1, 2, 3}), "Incomparable"});
  cases.push_back({"node refs", Value::node_ref(1), Value::node_ref(2), "Incomparable"});
  // Text isn't parsed as a number and a boolean isn't treated as 0 or 1, so both pairs stay
  // unordered.
  cases.push_back({"text and number", Value::string("1"), Value::int64(1), "Incomparable"});
  cases.push_back({"boolean and number", Value::boolean(true), Value::int64(1), "Incomparable"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(name_of(value_compare(c.a, c.b)), c.expected);
  }
}

// value_cmp places any two of these values, first by the rank of their kinds and then by content,
// which is what sorting needs. Its results differ from value_compare wherever kinds mix.
TEST(ValueCmp, StructuralTotalOrder) {
  struct Case {
    std::string name;
    Value a, b;
    std::string expected;
  };
  PropMap shared = props({{"a", Value::int64(1)}});
  std::vector<Case> cases;
  // 5 is the larger number, but an int64 ranks before a float64, so the numeric values are never
  // weighed against each other.
  cases.push_back({"integers before floats", Value::int64(5), Value::float64(1.0), "Less"});
  cases.push_back({"NaN above infinity", Value::float64(kNaN), Value::float64(kInf), "Greater"});
  // Negating a NaN changes its sign bit. NaNs with different bits must still be equal, or the
  // order would depend on how a NaN was produced.
  cases.push_back({"NaN equals NaN", Value::float64(kNaN), Value::float64(-kNaN), "Equal"});
  cases.push_back({"-0.0 equals 0.0", Value::float64(-0.0), Value::float64(0.0), "Equal"});
  cases.push_back({"texts byte-wise", Value::string("B"), Value::string("a"), "Less"});
  cases.push_back({"prefix text first", Value::string("ab"), Value::string("abc"), "Less"});
  cases.push_back({"null before false", Value(), Value::boolean(false), "Less"});
  cases.push_back(
      {"timestamp after path", ts(2024, 1, 1, 0, 0, 0), Value::path(PathValue{}), "Greater"});
  cases.push_back({"unique id before int", Value::unique_id(9), Value::int64(1), "Less"});
  cases.push_back(
      {"duration before point", Value::duration({9, 9, 9}), Value::point(0, 0), "Less"});
  cases.push_back({"list before map", list({}), Value::map(PropMap()), "Less"});
  cases.push_back(
      {"unsigned unique ids", Value::unique_id(4000000000u), Value::unique_id(1), "Greater"});
  cases.push_back({"points by lat then lon", Value::point(1, 5), Value::point(1, 4), "Greater"});
  // The first field decides alone: 1 beats 0 although the other fields are 0 against 99. Fields
  // are compared one by one, not converted to a common length of time.
  cases.push_back({"durations by months first", Value::duration({1, 0, 0}),
                   Value::duration({0, 99, 99}), "Greater"});
  cases.push_back({"durations by seconds last", Value::duration({1, 1, -5}),
                   Value::duration({1, 1, 0}), "Less"});
  // The second elements, 3 and 2, settle the order before the lengths matter. Length counts only
  // when one list is a prefix of the other, and then the shorter comes first.
  cases.push_back({"lists element-wise", list({Value::int64(1), Value::int64(3)}),
                   list({Value::int64(1), Value::int64(2), Value::int64(9)}), "Greater"});
  cases.push_back({"list prefix first", list({Value::int64(1)}),
                   list({Value::int64(1), Value::int64(0)}), "Less"});
  // Elements follow the same kind-first rule as top-level values, so 0.0 stands after 100.
  cases.push_back({"list elements by kind rank", list({Value::float64(0)}),
                   list({Value::int64(100)}), "Greater"});
  cases.push_back({"equal nested lists", list({list({Value::string("x")}), Value()}),
                   list({list({Value::string("x")}), Value()}), "Equal"});
  // The names "a" and "b" decide before the values 9 and 0, which would give the opposite result.
  cases.push_back({"maps by names first", Value::map(props({{"a", Value::int64(9)}})),
                   Value::map(props({{"b", Value::int64(0)}})), "Less"});
  cases.push_back({"maps by values", Value::map(props({{"a", Value::int64(2)}})),
                   Value::map(props({{"a", Value::int64(1)}})), "Greater"});
  cases.push_back({"maps then by size", Value::map(props({{"a", Value::int64(1)}})),
                   Value::map(props({{"a", Value::int64(1)}, {"b", Value::int64(1)}})), "Less"});
  // The id outweighs the labels: 2 is above 1 although "A" sorts before "Z".
  cases.push_back({"nodes by id", Value::node(NodeValue{2, {"A"}, {}}),
                   Value::node(NodeValue{1, {"Z"}, {}}), "Greater"});
  cases.push_back({"nodes by labels", Value::node(NodeValue{1, {"A", "B"}, {}}),
                   Value::node(NodeValue{1, {"A", "C"}, {}}), "Less"});
  // Only the second node has properties, so comparing those first would give "Less"; the longer
  // label list has to decide before them.
  cases.push_back({"nodes by label count", Value::node(NodeValue{1, {"A", "B"}, {}}),
                   Value::node(NodeValue{1, {"A"}, shared}), "Greater"});
  cases.push_back({"nodes by properties", Value::node(NodeValue{1, {"A"}, shared}),
                   Value::node(NodeValue{1, {"A"}, props({{"a", Value::int64(0)}})}), "Greater"});
  // End 3 is below end 4 and decides before the type, where "R" against "A" would give "Greater".
  cases.push_back({"relationships by end", Value::relationship(RelValue{1, 2, 3, "R", {}}),
                   Value::relationship(RelValue{1, 2, 4, "A", {}}), "Less"});
  cases.push_back({"relationships by type", Value::relationship(RelValue{1, 2, 3, "B", {}}),
                   Value::relationship(RelValue{1, 2, 3, "A", {}}), "Greater"});
  PathValue p1, p2;
  p1.nodes = {NodeValue{1, {"A"}, {}}};
  p2.nodes = {NodeValue{1, {"A"}, {}}, NodeValue{2, {"A"}, {}}};
  // p1 now has one node and one relationship, p2 two nodes and none. "Less" is right only if the
  // node lists, lengths included, are compared before the relationships.
  p1.rels = {RelValue{9, 1, 1, "R", {}}};
  cases.push_back(
      {"paths by node count before relationships", Value::path(p1), Value::path(p2), "Less"});
  // A copy in which only the relationship id changes, so 9 against 3 must decide.
  PathValue p3 = p1;
  p3.rels[0].id = 3;
  cases.push_back({"paths by relationships", Value::path(p1), Value::path(p3), "Greater"});
  cases.push_back({"equal paths", Value::path(p1), Value::path(p1), "Equal"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(name_of(value_cmp(c.a, c.b)), c.expected);
    // The order is antisymmetric.
    std::string reversed = c.expected == "Less"      ? "Greater"
                           : c.expected == "Greater" ? "Less"
                                                     : "Equal";
    EXPECT_EQ(name_of(value_cmp(c.b, c.a)), reversed);
  }
}

// The position in this list is the expected rank, so the order of the entries is the test data.
// Timestamp comes last, well away from DateTime. These ranks aren't the tags that hash_value
// writes: Int64 has rank 3 but tag 1.
TEST(ValueCmp, KindRanks) {
  const std::vector<ValueKind> ranked = {
      ValueKind::Null,    ValueKind::Boolean,      ValueKind::UniqueId, ValueKind::Int64,
      ValueKind::Float64, ValueKind::String,       ValueKind::DateTime, ValueKind::Duration,
      ValueKind::Point,   ValueKind::NodeRef,      ValueKind::List,     ValueKind::Map,
      ValueKind::Node,    ValueKind::Relationship, ValueKind::Path,     ValueKind::Timestamp};
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    SCOPED_TRACE(std::string(value_type_name(ranked[i])));
    EXPECT_EQ(value_kind_rank(ranked[i]), static_cast<int>(i));
  }
}

// Equality needs the same kind, so 1 and 1.0 differ here although value_compare calls them equal.
// NaN and signed zero follow value_cmp instead of the IEEE rules.
TEST(ValueEq, StrictStructuralEquality) {
  struct Case {
    std::string name;
    Value a, b;
    bool expected;
  };
  // The NaN inside lets the rows using this map check that NaN equals itself within properties
  // too.
  PropMap shared = props({{"x", Value::float64(kNaN)}});
  std::vector<Case> cases;
  cases.push_back({"int and float differ", Value::int64(1), Value::float64(1.0), false});
  cases.push_back({"NaN equals NaN", Value::float64(kNaN), Value::float64(kNaN), true});
  cases.push_back({"-0.0 equals 0.0", Value::float64(-0.0), Value::float64(0.0), true});
  cases.push_back(
      {"NaN point equals itself", Value::point(kNaN, kNaN), Value::point(kNaN, kNaN), true});
  cases.push_back({"points differ in lon", Value::point(1, 2), Value::point(1, 3), false});
  cases.push_back(
      {"unique id and node ref differ", Value::unique_id(1), Value::node_ref(1), false});
  cases.push_back({"texts", Value::string("ab"), Value::string("ab"), true});
  cases.push_back({"texts of other length", Value::string("ab"), Value::string("abc"), false});
  cases.push_back({"durations", Value::duration({1, 2, 3}), Value::duration({1, 2, 4}), false});
  cases.push_back({"timestamps", ts(2024, 1, 1, 1, 1, 1, 5), ts(2024, 1, 1, 1, 1, 1, 5), true});
  cases.push_back({"null", Value(), Value(), true});
  cases.push_back({"lists", list({Value::int64(1), list({Value::string("a")})}),
                   list({Value::int64(1), list({Value::string("a")})}), true});
  cases.push_back(
      {"lists of other length", list({Value::int64(1)}), list({Value::int64(1), Value()}), false});
  cases.push_back(
      {"list element kinds", list({Value::int64(1)}), list({Value::float64(1)}), false});
  cases.push_back({"maps sharing a handle", Value::map(shared), Value::map(shared), true});
  cases.push_back({"maps with equal entries", Value::map(props({{"a", Value::int64(1)}})),
                   Value::map(props({{"a", Value::int64(1)}})), true});
  cases.push_back({"maps with other names", Value::map(props({{"a", Value::int64(1)}})),
                   Value::map(props({{"b", Value::int64(1)}})), false});
  // The second node builds its own map, so equality has to come from the entries and not from a
  // common handle.
  cases.push_back({"nodes", Value::node(NodeValue{1, {"A"}, shared}),
                   Value::node(NodeValue{1, {"A"}, props({{"x", Value::float64(kNaN)}})}), true});
  cases.push_back({"nodes with other labels", Value::node(NodeValue{1, {"A"}, {}}),
                   Value::node(NodeValue{1, {"A", "B"}, {}}), false});
  cases.push_back({"relationships with other start",
                   Value::relationship(RelValue{1, 2, 3, "R", {}}),
                   Value::relationship(RelValue{1, 5, 3, "R", {}}), false});
  PathValue p;
  p.nodes = {NodeValue{1, {"A"}, shared}};
  p.rels = {RelValue{1, 1, 1, "R", props({{"w", Value::int64(1)}})}};
  // q differs from p only in the properties of its relationship, the deepest part of a path, so a
  // comparison stopping at ids or types would wrongly report them equal.
  PathValue q = p;
  q.rels[0].properties = props({{"w", Value::int64(2)}});
  cases.push_back({"paths", Value::path(p), Value::path(p), true});
  cases.push_back(
      {"paths with other relationship properties", Value::path(p), Value::path(q), false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(value_eq(c.a, c.b), c.expected);
    // Equality must not depend on which operand comes first.
    EXPECT_EQ(value_eq(c.b, c.a), c.expected);
  }
}

// The integer is passed first, but the result says where the float stands relative to it: for 2
// and 2.5 it is "Greater".
TEST(CmpFloatWithInteger, ExactAtTheEdges) {
  struct Case {
    std::string name;
    std::int64_t i;
    double x;
    std::string expected;
  };
  // 1e-300 truncates to 0, so only the sign of what was cut off separates it from zero. 1e300 is
  // far outside the int64 range and must be settled without a cast.
  const std::vector<Case> cases = {
      {"just below 2^53 + 1", 9007199254740993, 9007199254740992.0, "Less"},
      {"fraction above", 2, 2.5, "Greater"},
      {"fraction below negative", -2, -2.5, "Less"},
      {"equal", -7, -7.0, "Equal"},
      {"tiny positive above zero", 0, 1e-300, "Greater"},
      {"tiny negative below zero", 0, -1e-300, "Less"},
      {"huge", std::numeric_limits<std::int64_t>::max(), 1e300, "Greater"},
      {"huge negative", std::numeric_limits<std::int64_t>::min(), -1e300, "Less"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(name_of(cmp_float_with_i64(c.i, c.x)), c.expected);
  }
  // The largest 32-bit unsigned value plus a half, which a double holds exactly; the fraction
  // alone decides.
  EXPECT_EQ(name_of(cmp_float_with_u32(4294967295u, 4294967295.5)), "Greater");
}

}  // namespace
}  // namespace value_compare_tests
}  // namespace tarnel::engine
