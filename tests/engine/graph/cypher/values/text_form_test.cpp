/*
 * Checks the text written for a value of each of many kinds, with one table of values and expected
 * strings passed through value_text_form. The strings are compared exactly, so a change in digits,
 * quotes or separators shows up here.
 */
#include "engine/graph/cypher/values/text_form.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/datatypes/calendar.h"

namespace tarnel::engine::cypher {
namespace text_form_tests {
namespace {

TEST(ValueTextForm, WritesEachKind) {
  // The result is dereferenced unchecked, which is fine because 1 March 2024 is a real date.
  const Date d = *make_date(2024, 3, 1);
  struct Case {
    std::string name;
    Value value;
    std::string want;
  };
  // Floats keep a ".0" when integral, so 2.0 stays distinct from the integer 2, and they are
  // written without an exponent even at 1e20 and 1e-7. Point coordinates differ: 10.0 becomes
  // "10". A fraction of a second takes three digits if whole milliseconds suffice, so 120'000'000
  // nanoseconds give ".120", and six for 1'000 nanoseconds, ".000001". Text is bare on its own but
  // quoted inside a list.
  const Case cases[] = {
      {"negative integer", Value::int64(-12), "-12"},
      {"unique id", Value::unique_id(4294967295u), "4294967295"},
      {"integral float", Value::float64(2.0), "2.0"},
      {"negative zero", Value::float64(-0.0), "-0.0"},
      {"large integral float", Value::float64(1e20), "100000000000000000000.0"},
      {"fraction", Value::float64(0.1), "0.1"},
      {"third", Value::float64(1.0 / 3.0), "0.3333333333333333"},
      {"tiny", Value::float64(1e-7), "0.0000001"},
      {"nan", Value::float64(std::numeric_limits<double>::quiet_NaN()), "NaN"},
      {"infinity", Value::float64(-std::numeric_limits<double>::infinity()), "-inf"},
      {"text", Value::string("a b"), "a b"},
      {"boolean", Value::boolean(true), "true"},
      {"null", Value::null(), "null"},
      {"date", Value::date_time(d), "2024-03-01"},
      {"timestamp", Value::timestamp(*make_timestamp(d, 10, 0, 5)), "2024-03-01T10:00:05"},
      {"timestamp millis", Value::timestamp(*make_timestamp(d, 10, 0, 5, 120'000'000)),
       "2024-03-01T10:00:05.120"},
      {"timestamp micros", Value::timestamp(*make_timestamp(d, 10, 0, 5, 1'000)),
       "2024-03-01T10:00:05.000001"},
      {"point", Value::point(59.9, 10.0), "point(59.9, 10)"},
      {"node ref", Value::node_ref(7), "node#7"},
      {"duration", Value::duration(Duration{1, 2, 3}), "duration(M=1, D=2, S=3)"},
      {"list", Value::list({Value::int64(1), Value::string("a")}), "[1, \"a\"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(value_text_form(c.value), c.want);
  }
}

}  // namespace
}  // namespace text_form_tests
}  // namespace tarnel::engine::cypher
