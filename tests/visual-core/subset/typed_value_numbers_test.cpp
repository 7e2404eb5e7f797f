/*
 * Pins how typed values are read as numbers, ordered as numbers and compared for equality.
 * Integers travel as text, so reading has to decide which texts are exact numbers, and ordering
 * has to mix integers with floats without rounding. Equality is a separate and stricter relation:
 * int64 and float64 values that order as Equal are still unequal there.
 */
#include "visual-core/subset/typed_value_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tarnel::visual {
namespace typed_value_numbers_tests {
namespace {

// An exact power of two as a double. The largest int64, 2^63 - 1, has no double of its own and
// would round up to this value.
const double kTwoTo63 = std::ldexp(1.0, 63);

// Gives failures a readable word instead of a raw enum value. NotComparable leaves the switch and
// shares the final return.
std::string order_name(NumericOrder order) {
  switch (order) {
    case NumericOrder::Less:
      return "less";
    case NumericOrder::Equal:
      return "equal";
    case NumericOrder::Greater:
      return "greater";
    case NumericOrder::NotComparable:
      break;
  }
  return "not comparable";
}

TEST(TypedValueNumbers, ReadsOnlyExactNumericTexts) {
  struct Case {
    std::string name;
    TypedValue value;
    std::optional<TypedNumber> expected;
  };
  // A unique id must fit in a u32, so 4294967295 is read and 4294967296 is not, although both
  // would fit the int64 that holds the result. One leading plus is accepted, but a sign needs
  // digits after it. Exponents and decimals are refused even when their value is whole, and so are
  // floats that are not finite.
  const Case cases[] = {
      {"unique id", TypedValue::unique_id("4294967295"), TypedNumber{std::int64_t{4294967295}}},
      {"unique id past u32", TypedValue::unique_id("4294967296"), std::nullopt},
      {"unique id with plus", TypedValue::unique_id("+7"), TypedNumber{std::int64_t{7}}},
      {"unique id negative", TypedValue::unique_id("-1"), std::nullopt},
      {"unique id lone plus", TypedValue::unique_id("+"), std::nullopt},
      {"unique id empty", TypedValue::unique_id(""), std::nullopt},
      {"unique id decimal", TypedValue::unique_id("1.0"), std::nullopt},
      {"int64 with plus", TypedValue::int64("+5"), TypedNumber{std::int64_t{5}}},
      {"int64 minimum", TypedValue::int64("-9223372036854775808"),
       TypedNumber{std::numeric_limits<std::int64_t>::min()}},
      {"int64 overflow", TypedValue::int64("9223372036854775808"), std::nullopt},
      {"int64 exponent", TypedValue::int64("1e3"), std::nullopt},
      {"int64 lone minus", TypedValue::int64("-"), std::nullopt},
      {"int64 empty", TypedValue::int64(""), std::nullopt},
      {"float", TypedValue::float64(2.5), TypedNumber{2.5}},
      {"float nan", TypedValue::float64(std::nan("")), std::nullopt},
      {"float infinity", TypedValue::float64(-std::numeric_limits<double>::infinity()),
       std::nullopt},
      {"string", TypedValue::string("5"), std::nullopt},
      {"boolean", TypedValue::boolean(true), std::nullopt},
      {"null", TypedValue::null(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing optionals covers both outcomes: an unreadable value must give nullopt, not a zero.
    EXPECT_EQ(typed_value_as_number(c.value), c.expected);
  }
}

TEST(TypedValueNumbers, ComparesIntegersAndFloatsExactly) {
  struct Case {
    std::string name;
    TypedValue a;
    TypedValue b;
    NumericOrder expected;
  };
  // Converting the integer to double would break several cases. 9007199254740993 is 2^53 + 1 and
  // rounds to 9007199254740992, so the pair would look equal, as would the int64 maximum and 2^63.
  // Truncating the float instead would make 2.5 equal to 2 and -2.5 equal to -2. A string or a nan
  // on either side yields NotComparable, not an order.
  const Case cases[] = {
      {"i64 max below 2^63", TypedValue::int64("9223372036854775807"),
       TypedValue::float64(kTwoTo63), NumericOrder::Less},
      {"2^63 above i64 max", TypedValue::float64(kTwoTo63),
       TypedValue::int64("9223372036854775807"), NumericOrder::Greater},
      {"-2^63 equals i64 min", TypedValue::float64(-kTwoTo63),
       TypedValue::int64("-9223372036854775808"), NumericOrder::Equal},
      {"2.5 above 2", TypedValue::float64(2.5), TypedValue::int64("2"), NumericOrder::Greater},
      {"2 below 2.5", TypedValue::int64("2"), TypedValue::float64(2.5), NumericOrder::Less},
      {"-2.5 below -2", TypedValue::float64(-2.5), TypedValue::int64("-2"), NumericOrder::Less},
      {"int64 5 equals float 5", TypedValue::int64("5"), TypedValue::float64(5.0),
       NumericOrder::Equal},
      {"unique id against int64", TypedValue::unique_id("3"), TypedValue::int64("-3"),
       NumericOrder::Greater},
      {"two floats", TypedValue::float64(-0.0), TypedValue::float64(0.0), NumericOrder::Equal},
      {"large integers", TypedValue::int64("9007199254740993"),
       TypedValue::int64("9007199254740992"), NumericOrder::Greater},
      {"an integer and the float that rounds it", TypedValue::int64("9007199254740993"),
       TypedValue::float64(9007199254740992.0), NumericOrder::Greater},
      {"string", TypedValue::string("1"), TypedValue::int64("1"), NumericOrder::NotComparable},
      {"nan", TypedValue::int64("1"), TypedValue::float64(std::nan("")),
       NumericOrder::NotComparable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(order_name(typed_value_numeric_cmp(c.a, c.b)), order_name(c.expected));
  }
}

// A category filter for int64 1 misses a stored float64 1.0 in the same way, while a numeric range
// from 5 to 5 accepts both kinds.
TEST(TypedValueNumbers, EqualityIsPerKind) {
  struct Case {
    std::string name;
    TypedValue a;
    TypedValue b;
    bool expected;
  };
  const double nan = std::nan("");
  // Integer texts are compared as written, so "01" and "1" differ although they name one number.
  // Floats follow IEEE rules: the two zeros are equal and nan is unequal to itself, also inside a
  // point. The kind counts too, so a string and a date with identical text differ, and lists
  // compare position by position.
  const Case cases[] = {
      {"int64 never equals float64", TypedValue::int64("1"), TypedValue::float64(1.0), false},
      {"texts by bytes", TypedValue::int64("01"), TypedValue::int64("1"), false},
      {"same int64", TypedValue::int64("1"), TypedValue::int64("1"), true},
      {"nan equals nothing", TypedValue::float64(nan), TypedValue::float64(nan), false},
      {"signed zeros", TypedValue::float64(-0.0), TypedValue::float64(0.0), true},
      {"nan point", TypedValue::point(nan, 1), TypedValue::point(nan, 1), false},
      {"string and date", TypedValue::string("2024-01-01"), TypedValue::date("2024-01-01"), false},
      {"nulls", TypedValue::null(), TypedValue::null(), true},
      {"durations", TypedValue::duration(1, 2, "3"), TypedValue::duration(1, 2, "3"), true},
      {"lists in order", TypedValue::list({TypedValue::boolean(true), TypedValue::null()}),
       TypedValue::list({TypedValue::null(), TypedValue::boolean(true)}), false},
      {"maps", TypedValue::map({{"k", TypedValue::string("v")}}),
       TypedValue::map({{"k", TypedValue::string("v")}}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(typed_value_eq(c.a, c.b), c.expected);
  }
}

}  // namespace
}  // namespace typed_value_numbers_tests
}  // namespace tarnel::visual
