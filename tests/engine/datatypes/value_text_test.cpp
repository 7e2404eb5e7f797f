/*
 * Checks the text forms of values against tables of expected strings. format_value gives the
 * display form: quoted texts, floats with two decimals and a timestamp format chosen by the
 * caller. value_to_export_text gives the form for a single cell: bare texts, shortest floats and
 * nothing for null, but inside a list or map it quotes texts and timestamps as the display form
 * does. shortest_float_text is checked on its own with bare doubles.
 */
#include "engine/datatypes/value_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engine/datatypes/calendar.h"

namespace tarnel::engine {
namespace value_text_tests {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The result is dereferenced directly, so y, m and d must name a day that exists in the calendar.
// Years may be negative or above 9999.
Date date(std::int64_t y, unsigned m, unsigned d) { return *make_date(y, m, d); }

// The day is fixed at 2024-03-01, so the cases differ only in the time. ns is the fraction of the
// second in nanoseconds: 250'000'000 stands for .250.
Value ts(unsigned hh, unsigned mm, unsigned ss, std::uint32_t ns = 0) {
  return Value::timestamp(*make_timestamp(date(2024, 3, 1), hh, mm, ss, ns));
}

PropMap props(std::vector<std::pair<std::string, Value>> pairs) {
  std::vector<PropEntry> entries;
  for (auto& [k, v] : pairs) entries.push_back(PropEntry{k, std::move(v)});
  return prop_map_from_pairs(std::move(entries));
}

// Shared by the display and export tables, which makes it easy to compare what the two forms do
// with the same kind of value.
struct Case {
  std::string name;
  Value value;
  std::string expected;
};

TEST(FormatValue, DisplayText) {
  PathValue path;
  path.nodes = {NodeValue{1, {}, {}}, NodeValue{2, {}, {}}};
  path.rels = {RelValue{3, 1, 2, "R", {}}};
  std::vector<Case> cases;
  cases.push_back({"unique id", Value::unique_id(4294967295u), "4294967295"});
  cases.push_back({"negative int", Value::int64(-42), "-42"});
  // The double nearest to 2.675 lies slightly below it, so rounding the exact value gives 2.67 and
  // not 2.68.
  cases.push_back({"float rounds the exact double", Value::float64(2.675), "2.67"});
  cases.push_back({"float with two decimals", Value::float64(3.14159), "3.14"});
  cases.push_back({"whole float", Value::float64(1.0), "1.00"});
  cases.push_back({"negative zero", Value::float64(-0.0), "-0.00"});
  // Only NaN is shown as NULL. The infinities keep a name and a sign, unlike in JSON, where they
  // become null as well.
  cases.push_back({"NaN is NULL", Value::float64(kNaN), "NULL"});
  cases.push_back({"infinity", Value::float64(kInf), "inf"});
  cases.push_back({"negative infinity", Value::float64(-kInf), "-inf"});
  cases.push_back({"text quoted without escaping", Value::string("say \"hi\""), "\"say \"hi\"\""});
  cases.push_back({"boolean", Value::boolean(false), "false"});
  cases.push_back({"date quoted", Value::date_time(date(2024, 3, 1)), "\"2024-03-01\""});
  // The year is padded to four digits after its sign, so -44 prints as -0044. A year above 9999
  // gets a plus sign instead, as the next case shows.
  cases.push_back({"date before year 0", Value::date_time(date(-44, 3, 15)), "\"-0044-03-15\""});
  cases.push_back({"date after 9999", Value::date_time(date(12345, 1, 2)), "\"+12345-01-02\""});
  // Coordinates use the shortest form, not the two decimals of a bare float: 1.0 prints as 1 here
  // but as 1.00 on its own.
  cases.push_back({"point shortest", Value::point(59.9139, 1.0), "point(59.9139, 1)"});
  cases.push_back({"null", Value(), "NULL"});
  cases.push_back({"node ref", Value::node_ref(12), "node#12"});
  cases.push_back(
      {"duration", Value::duration({1, -2, 3}), "duration(months=1, days=-2, seconds=3)"});
  // The node has a property, yet the expected text shows only labels and id; properties are left
  // out of the display form.
  cases.push_back({"node",
                   Value::node(NodeValue{7, {"Person", "Employee"}, props({{"a", Value()}})}),
                   "(:Person:Employee {id: 7})"});
  // The colon stays even when there is no label to follow it.
  cases.push_back({"node without labels", Value::node(NodeValue{7, {}, {}}), "(: {id: 7})"});
  cases.push_back({"relationship", Value::relationship(RelValue{5, 1, 2, "KNOWS", {}}),
                   "[:KNOWS {id: 5, start: 1, end: 2}]"});
  cases.push_back({"path", Value::path(path), "path(nodes=2, rels=1)"});
  cases.push_back({"empty list", Value::list({}), "[]"});
  cases.push_back({"empty map", Value::map(PropMap()), "{}"});
  cases.push_back(
      {"list", Value::list({Value::int64(1), Value::string("a"), Value()}), "[1, \"a\", NULL]"});
  // The rules hold at each level of nesting: the keys k, j come out sorted and 0.5 keeps its two
  // decimals.
  cases.push_back(
      {"nested",
       Value::list({Value::list({}), Value::map(props({{"k", Value::list({Value::float64(0.5)})},
                                                       {"j", Value::boolean(true)}}))}),
       "[[], {j: true, k: [0.50]}]"});
  cases.push_back(
      {"timestamp with fraction", ts(10, 5, 0, 250'000'000), "\"2024-03-01T10:05:00.250\""});
  cases.push_back({"timestamp on the second", ts(10, 5, 0), "\"2024-03-01T10:05:00\""});
  // 1000 nanoseconds are one microsecond, so the fraction needs six digits: .000001.
  cases.push_back({"timestamp in a list uses the time format", Value::list({ts(0, 0, 1, 1000)}),
                   "[\"2024-03-01T00:00:01.000001\"]"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_value(c.value, kTimestampFormatWithFraction), c.expected);
  }
  // The format passed by the caller reaches timestamps inside a list, so with whole seconds the
  // .250 is dropped there too.
  EXPECT_EQ(format_value(Value::list({ts(10, 5, 0, 250'000'000)}), kTimestampFormatSeconds),
            "[\"2024-03-01T10:05:00\"]");
}

TEST(ValueToExportText, CellText) {
  std::vector<Case> cases;
  cases.push_back({"null is empty", Value(), ""});
  cases.push_back({"whole float is shortest", Value::float64(2.0), "2"});
  cases.push_back({"float shortest", Value::float64(0.1), "0.1"});
  cases.push_back({"NaN", Value::float64(kNaN), "NaN"});
  cases.push_back({"infinity", Value::float64(kInf), "inf"});
  cases.push_back({"negative infinity", Value::float64(-kInf), "-inf"});
  cases.push_back({"int", Value::int64(-3), "-3"});
  cases.push_back({"unique id", Value::unique_id(3), "3"});
  // A text that fills the cell on its own is written bare, with its inner quotes untouched. The
  // list and map cases further down show quotes around each text, which keep neighbouring elements
  // apart.
  cases.push_back({"text unquoted", Value::string("a \"b\""), "a \"b\""});
  cases.push_back({"boolean", Value::boolean(true), "true"});
  cases.push_back({"date", Value::date_time(date(2024, 3, 1)), "2024-03-01"});
  cases.push_back({"early date", Value::date_time(date(5, 1, 1)), "0005-01-01"});
  cases.push_back({"negative year", Value::date_time(date(-1, 12, 31)), "-0001-12-31"});
  cases.push_back({"point", Value::point(1.5, -2.0), "point(1.5, -2)"});
  cases.push_back({"node ref", Value::node_ref(4), "node#4"});
  // The export form labels the parts M, D and S, where the display form spells out months, days
  // and seconds.
  cases.push_back({"duration", Value::duration({1, 2, -3}), "duration(M=1, D=2, S=-3)"});
  // A timestamp on its own has a space between date and time, and a zero fraction is left out.
  cases.push_back({"timestamp on the minute", ts(10, 5, 0), "2024-03-01 10:05:00"});
  cases.push_back(
      {"timestamp with milliseconds", ts(10, 5, 0, 250'000'000), "2024-03-01 10:05:00.250"});
  // The sum is 250'120'000 nanoseconds. Three digits would lose the 120 microseconds, so six are
  // printed. The fraction grows in groups of three: 3, 6 or 9 digits.
  cases.push_back({"timestamp with microseconds", ts(10, 5, 0, 250'100'000 + 20'000),
                   "2024-03-01 10:05:00.250120"});
  cases.push_back(
      {"timestamp with nanoseconds", ts(23, 59, 59, 999'999'999), "2024-03-01 23:59:59.999999999"});
  cases.push_back({"list of texts quoted", Value::list({Value::string("a"), Value::string("b")}),
                   "[\"a\", \"b\"]"});
  cases.push_back(
      {"map quoted texts", Value::map(props({{"k", Value::string("v")}})), "{k: \"v\"}"});
  cases.push_back({"node", Value::node(NodeValue{1, {"A"}, {}}), "(:A {id: 1})"});
  // Inside a list the timestamp switches to the display form, with quotes and a T instead of the
  // space.
  cases.push_back({"list with timestamp", Value::list({ts(10, 5, 0, 250'000'000)}),
                   "[\"2024-03-01T10:05:00.250\"]"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(value_to_export_text(c.value), c.expected);
  }
}

TEST(ShortestFloatText, PlainDecimalWithoutExponent) {
  struct Fcase {
    std::string name;
    double x;
    std::string expected;
  };
  // Only the digits needed to identify the double are written, and zeros fill the rest instead of
  // an exponent. 2^63 is exactly 9223372036854775808, but 9223372036854776 is enough to tell it
  // from its neighbours, so three zeros follow. Small numbers get their zeros after the point, and
  // negative zero keeps its sign.
  const std::vector<Fcase> cases = {
      {"whole", 1.0, "1"},
      {"tenth", 0.1, "0.1"},
      {"negative whole", -2.0, "-2"},
      {"negative zero", -0.0, "-0"},
      {"zero", 0.0, "0"},
      {"mixed", 123.456, "123.456"},
      {"large", 1e16, "10000000000000000"},
      {"large with digits", 1.5e17, "150000000000000000"},
      {"small", 1e-7, "0.0000001"},
      {"small with digits", -2.5e-5, "-0.000025"},
      {"nearest double to a third", 1.0 / 3.0, "0.3333333333333333"},
      {"2^63 keeps only its shortest digits", 9223372036854775808.0, "9223372036854776000"},
      {"NaN", kNaN, "NaN"},
      {"infinity", kInf, "inf"},
      {"negative infinity", -kInf, "-inf"},
  };
  for (const Fcase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shortest_float_text(c.x), c.expected);
  }
  // Reads back exactly, down to the smallest subnormal.
  for (double x : {5e-324, 1.7976931348623157e308, 0.30000000000000004}) {
    // The comparison is exact on purpose. 0.30000000000000004 needs all 17 of its digits, since
    // fewer would read back as a neighbouring double such as 0.3.
    EXPECT_EQ(std::strtod(shortest_float_text(x).c_str(), nullptr), x);
  }
}

}  // namespace
}  // namespace value_text_tests
}  // namespace tarnel::engine
