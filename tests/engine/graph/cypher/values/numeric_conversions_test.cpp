/*
 * Compares three conversions of a stored value to a number, which differ in how they treat input
 * they cannot represent. value_to_integer clamps floats and returns an error message for
 * unreadable input, value_to_float gives Null instead, and to_integer_value gives Null both for
 * unreadable input and for floats out of range. The tests render each result as text, so
 * successes, nulls and errors fit in one table.
 */
#include "engine/graph/cypher/values/numeric_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/graph/cypher/ast/render.h"

namespace tarnel::engine::cypher {
namespace numeric_conversions_tests {
namespace {

struct Case {
  const char* name;
  Value input;
  const char* expected;
};

// Folds the number and the error message into one string. The prefix keeps a failure from being
// mistaken for a converted value.
std::string integer_text(const Value& v) {
  auto result = value_to_integer(v);
  return result ? std::to_string(*result) : "error: " + result.error();
}

TEST(ValueToInteger, TruncatesSaturatesAndNamesWhatItCannotRead) {
  // Floats lose their fraction toward zero and are clamped to the int64 range: 9.3e18 is above the
  // maximum of about 9.22e18 and becomes that maximum, while NaN becomes 0. Text is stricter,
  // since it must be an integer in full and in range; "1e3" and a leading blank are errors, not
  // partial reads.
  const std::vector<Case> cases{
      {"integer", Value::int64(-4), "-4"},
      {"float truncates", Value::float64(2.9), "2"},
      {"negative float truncates", Value::float64(-2.9), "-2"},
      {"nan", Value::float64(std::nan("")), "0"},
      {"above the range", Value::float64(9.3e18), "9223372036854775807"},
      {"below the range", Value::float64(-9.3e18), "-9223372036854775808"},
      {"text", Value::string("10"), "10"},
      {"text with exponent", Value::string("1e3"), "error: Cannot convert '1e3' to integer"},
      {"text with a blank", Value::string(" 1"), "error: Cannot convert ' 1' to integer"},
      {"text out of range", Value::string("9223372036854775808"),
       "error: Cannot convert '9223372036854775808' to integer"},
      {"boolean", Value::boolean(true), "error: Expected integer, got Boolean(true)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(integer_text(c.input), c.expected);
  }
}

TEST(ValueToFloat, ReadsNumbersAndWholeTextsElseNull) {
  // Text may use an exponent, NaN or a signed infinity, but the whole of it must be a number, so a
  // leading blank gives Null. A text reading "NaN" yields a real NaN, which is distinct from the
  // Null of a failed read. Booleans do not convert.
  const std::vector<Case> cases{
      {"unique id", Value::unique_id(4294967295u), "Float64(4294967295.0)"},
      {"integer", Value::int64(3), "Float64(3.0)"},
      {"text exponent", Value::string("1e3"), "Float64(1000.0)"},
      {"text nan", Value::string("NaN"), "Float64(NaN)"},
      {"signed infinity", Value::string("-inf"), "Float64(-inf)"},
      {"blank", Value::string(" 1"), "Null"},
      {"empty", Value::string(""), "Null"},
      {"boolean", Value::boolean(true), "Null"},
      {"list", Value::list({Value::int64(1)}), "Null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(debug_string(value_to_float(c.input)), c.expected);
  }
}

TEST(ToIntegerValue, GivesNullWhereTheStrictConversionFails) {
  // The range is lopsided: -2^63 is the smallest int64 and converts, whereas 2^63 is one past the
  // largest and gives Null, where value_to_integer clamps large floats. Overflow depends on the
  // value and not on the number of digits, so leading zeros are harmless and the long text reads
  // as 42. Booleans become 1 and 0 here, though value_to_integer refuses them.
  const std::vector<Case> cases{
      {"float at the top", Value::float64(9223372036854775808.0), "Null"},
      {"float at the bottom", Value::float64(-9223372036854775808.0),
       "Int64(-9223372036854775808)"},
      {"infinity", Value::float64(std::numeric_limits<double>::infinity()), "Null"},
      {"truncates toward zero", Value::float64(3.9), "Int64(3)"},
      {"negative truncates toward zero", Value::float64(-3.9), "Int64(-3)"},
      {"float beyond the range", Value::float64(1e19), "Null"},
      {"unique id", Value::unique_id(7), "Int64(7)"},
      {"lone sign", Value::string("-"), "Null"},
      {"plus sign", Value::string("+12"), "Int64(12)"},
      {"leading blank", Value::string(" 42"), "Null"},
      {"decimal point", Value::string("4.2"), "Null"},
      {"empty text", Value::string(""), "Null"},
      {"smallest integer text", Value::string("-9223372036854775808"),
       "Int64(-9223372036854775808)"},
      {"one past the largest integer text", Value::string("9223372036854775808"), "Null"},
      {"long text of digits", Value::string("00000000000000000000042"), "Int64(42)"},
      {"true", Value::boolean(true), "Int64(1)"},
      {"false", Value::boolean(false), "Int64(0)"},
      {"null", Value::null(), "Null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(debug_string(to_integer_value(c.input)), c.expected);
  }
}

}  // namespace
}  // namespace numeric_conversions_tests
}  // namespace tarnel::engine::cypher
