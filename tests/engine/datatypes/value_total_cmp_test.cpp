/*
 * Checks that value_total_cmp puts each pair of engine values in a table in the expected order,
 * and in the reverse order when the arguments are swapped. Small builders turn plain numbers and
 * strings into values, and orderings are turned into words so that a failed check can be read. A
 * second test compares two lists nested 200,000 deep, where only the innermost numbers differ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/datatypes/calendar.h"
#include "engine/datatypes/value_compare.h"

namespace tarnel::engine {
namespace value_total_cmp_tests {
namespace {

// Used with both signs: the table expects NaN and its negation to compare equal, and NaN to come
// after infinity and after the largest integer.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Dereferences the result of make_date without a test, so callers may pass only dates that exist
// in the calendar.
Date date(std::int64_t y, unsigned m, unsigned d) { return *make_date(y, m, d); }

// The time of day is midnight plus ns, so ts(2020, 1, 1, 0) equals the plain date and ts(2020, 1,
// 1, 1) comes one nanosecond after it.
Value ts(std::int64_t y, unsigned m, unsigned d, std::uint32_t ns) {
  return Value::timestamp(*make_timestamp(date(y, m, d), 0, 0, 0, ns));
}

Value map(std::vector<std::pair<std::string, Value>> pairs) {
  std::vector<PropEntry> entries;
  // The vector is the function's own, so the values can be moved out of it through the reference
  // binding.
  for (auto& [k, v] : pairs) entries.push_back(PropEntry{k, std::move(v)});
  return Value::map(prop_map_from_pairs(std::move(entries)));
}

Value list(std::vector<Value> items) { return Value::list(std::move(items)); }

// The properties hold the single key p, so two nodes with the same id and labels differ in that
// number alone.
Value node(std::uint32_t id, std::vector<std::string> labels, std::int64_t p) {
  return Value::node(
      NodeValue{id, std::move(labels), prop_map_from_pairs({PropEntry{"p", Value::int64(p)}})});
}

Value rel(std::uint32_t id) { return Value::relationship(RelValue{id, 0, 1, "R", {}}); }

// The second field stays 0; the other four vary so that the table can show which of them decides
// first.
Value rel_of(std::uint32_t id, std::uint32_t end, std::string type, std::int64_t p) {
  return Value::relationship(RelValue{id, 0, end, std::move(type),
                                      prop_map_from_pairs({PropEntry{"p", Value::int64(p)}})});
}

// Label and properties are the same for each node of a path, which leaves the ids to decide
// between two paths.
NodeValue node_record(std::uint32_t id) { return NodeValue{id, {"A"}, {}}; }

// The relationships are not matched to the nodes: path({0, 2}, {9}) has a relationship from 0 to 1
// and serves only to be compared.
Value path(std::vector<std::uint32_t> nodes, std::vector<std::uint32_t> rels) {
  PathValue p;
  for (std::uint32_t n : nodes) p.nodes.push_back(node_record(n));
  for (std::uint32_t r : rels) p.rels.push_back(RelValue{r, 0, 1, "R", {}});
  return Value::path(std::move(p));
}

// A strong_ordering has no unordered value, so what is neither less nor greater is equal.
std::string name_of(std::strong_ordering o) {
  if (o == std::strong_ordering::less) return "Less";
  if (o == std::strong_ordering::greater) return "Greater";
  return "Equal";
}

std::string reversed(const std::string& o) {
  if (o == "Less") return "Greater";
  if (o == "Greater") return "Less";
  return o;
}

// The expected word places a relative to b: Less means that a comes first.
struct Case {
  const char* name;
  Value a;
  Value b;
  const char* expected;
};

// Two runs of classes are pinned: map, node, node ref, relationship, list, path, date; and text,
// boolean, number, null. Integers, floats and unique ids count as one class and compare by value.
// Lists go element by element, and length matters only when one list is a prefix of the other: [1,
// 2, 0] comes before [1, 3] because 2 < 3 in second place. Maps behave alike: {a: 2} follows {a:
// 1, b: 5}, since the values of a settle it before the sizes do.
TEST(ValueTotalCmp, OrdersClassesAndValuesWithinThem) {
  // Integers must meet floats without rounding: 9007199254740993 is 2^53 + 1 and would become 2^53
  // as a double, giving Equal instead of Greater. The literal 9.223372036854775807e18 rounds to
  // 2^63, so the largest integer, 2^63 - 1, is below it. Text goes by unsigned bytes: the accented
  // letter starts with 0xC3 and follows z, which is 0x7A. Durations are not converted to a common
  // length: one day ranks above 100,000 seconds, although a day has 86,400.
  const Case cases[] = {
      {"null after a number", Value::null(), Value::int64(1), "Greater"},
      {"null after a map", Value::null(), map({}), "Greater"},
      {"two nulls", Value::null(), Value::null(), "Equal"},
      {"text before boolean", Value::string("zzz"), Value::boolean(false), "Less"},
      {"boolean before number", Value::boolean(true), Value::int64(-5), "Less"},
      {"map before node", map({}), node(0, {}, 0), "Less"},
      {"map before everything", map({{"a", Value::int64(1)}}), Value::string(""), "Less"},
      {"node before node ref", node(99, {"A"}, 1), Value::node_ref(0), "Less"},
      {"node ref before relationship", Value::node_ref(99), rel(0), "Less"},
      {"integer equals float", Value::int64(1), Value::float64(1.0), "Equal"},
      {"unique id equals integer", Value::unique_id(7), Value::int64(7), "Equal"},
      {"integer beyond float precision", Value::int64(9007199254740993),
       Value::float64(9007199254740992.0), "Greater"},
      {"largest integer below 2^63", Value::int64(std::numeric_limits<std::int64_t>::max()),
       Value::float64(9.223372036854775807e18), "Less"},
      {"smallest integer equals -2^63", Value::int64(std::numeric_limits<std::int64_t>::min()),
       Value::float64(-9.223372036854775808e18), "Equal"},
      {"integer below a larger fraction", Value::int64(2), Value::float64(2.5), "Less"},
      {"integer above a smaller fraction", Value::int64(-2), Value::float64(-2.5), "Greater"},
      {"NaN above infinity", Value::float64(kNaN), Value::float64(kInf), "Greater"},
      {"NaN above every integer", Value::float64(kNaN),
       Value::int64(std::numeric_limits<std::int64_t>::max()), "Greater"},
      {"two NaNs", Value::float64(kNaN), Value::float64(-kNaN), "Equal"},
      {"negative zero equals zero", Value::float64(-0.0), Value::float64(0.0), "Equal"},
      {"upper case first", Value::string("Z"), Value::string("a"), "Less"},
      {"accented after z", Value::string("\xC3\xA9"), Value::string("z"), "Greater"},
      {"prefix first", Value::string("a"), Value::string("ab"), "Less"},
      {"ab before b", Value::string("ab"), Value::string("b"), "Less"},
      {"false before true", Value::boolean(false), Value::boolean(true), "Less"},
      {"date equals midnight", Value::date_time(date(2020, 1, 1)), ts(2020, 1, 1, 0), "Equal"},
      {"date before a nanosecond later", Value::date_time(date(2020, 1, 1)), ts(2020, 1, 1, 1),
       "Less"},
      {"month above forty days", Value::duration({1, 0, 0}), Value::duration({0, 40, 0}),
       "Greater"},
      {"day above many seconds", Value::duration({0, 1, 0}), Value::duration({0, 0, 100000}),
       "Greater"},
      {"point latitude first", Value::point(1.0, 9.0), Value::point(2.0, 0.0), "Less"},
      {"point NaN latitude last", Value::point(kNaN, 0.0), Value::point(kInf, 0.0), "Greater"},
      {"list prefix first", list({Value::int64(1), Value::int64(2)}),
       list({Value::int64(1), Value::int64(2), Value::int64(0)}), "Less"},
      {"longer list before larger element",
       list({Value::int64(1), Value::int64(2), Value::int64(0)}),
       list({Value::int64(1), Value::int64(3)}), "Less"},
      {"list elements by class", list({Value::string("a")}), list({Value::int64(1)}), "Less"},
      {"list elements mix numbers", list({Value::int64(1)}), list({Value::float64(1.0)}), "Equal"},
      {"nested list", list({list({Value::int64(1)}), Value::int64(5)}),
       list({list({Value::int64(1), Value::int64(0)}), Value::int64(0)}), "Less"},
      {"map value decides", map({{"a", Value::int64(2)}}),
       map({{"a", Value::int64(1)}, {"b", Value::int64(5)}}), "Greater"},
      {"map prefix first", map({{"a", Value::int64(1)}}),
       map({{"a", Value::int64(1)}, {"b", Value::int64(0)}}), "Less"},
      {"map key decides", map({{"a", Value::int64(9)}}), map({{"b", Value::int64(1)}}), "Less"},
      {"node id first", node(1, {"Z"}, 9), node(2, {"A"}, 0), "Less"},
      {"node labels next", node(1, {"A"}, 9), node(1, {"B"}, 0), "Less"},
      {"node properties last", node(1, {"A"}, 2), node(1, {"A"}, 1), "Greater"},
      {"nodes inside lists", list({node(1, {"A"}, 2)}), list({node(1, {"A"}, 3)}), "Less"},
      {"node refs by index", Value::node_ref(3), Value::node_ref(4), "Less"},
      {"relationship before list", rel(9), list({}), "Less"},
      {"list before path", list({Value::int64(1)}), path({0}, {}), "Less"},
      {"path before date", path({0}, {}), Value::date_time(date(2020, 1, 1)), "Less"},
      {"relationship id first", rel_of(1, 9, "Z", 9), rel_of(2, 0, "A", 0), "Less"},
      {"relationship end next", rel_of(1, 1, "Z", 9), rel_of(1, 2, "A", 0), "Less"},
      {"relationship type next", rel_of(1, 1, "A", 9), rel_of(1, 1, "B", 0), "Less"},
      {"relationship properties last", rel_of(1, 1, "A", 2), rel_of(1, 1, "A", 1), "Greater"},
      {"path nodes first", path({0, 2}, {9}), path({0, 3}, {1}), "Less"},
      {"path with fewer nodes first", path({0}, {}), path({0, 1}, {0}), "Less"},
      {"path relationships last", path({0, 1}, {5}), path({0, 1}, {3}), "Greater"},
      {"equal paths", path({0, 1}, {5}), path({0, 1}, {5}), "Equal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The left side is a std::string, so the check against the char pointer compares contents, not
    // addresses.
    EXPECT_EQ(name_of(value_total_cmp(c.a, c.b)), c.expected);
    // A sort relies on swapped arguments giving the opposite answer, so each pair is also run the
    // other way round.
    EXPECT_EQ(name_of(value_total_cmp(c.b, c.a)), reversed(c.expected));
  }
}

// A comparison that called itself once per level would need 200,000 nested calls here and could
// exhaust the stack; the same goes for destroying a and b when the test ends.
TEST(ValueTotalCmp, HandlesDeeplyNestedLists) {
  Value a = Value::int64(1), b = Value::int64(2);
  for (int i = 0; i < 200000; ++i) {
    std::vector<Value> outer_a, outer_b;
    // The elements of an initializer list can only be copied, so the inner value is pushed with a
    // move instead; a and b then receive the new outer list.
    outer_a.push_back(std::move(a));
    outer_b.push_back(std::move(b));
    a = Value::list(std::move(outer_a));
    b = Value::list(std::move(outer_b));
  }
  // Each level has exactly one element on both sides, so the 1 and the 2 at the bottom decide.
  EXPECT_EQ(name_of(value_total_cmp(a, b)), "Less");
}

}  // namespace
}  // namespace value_total_cmp_tests
}  // namespace tarnel::engine
