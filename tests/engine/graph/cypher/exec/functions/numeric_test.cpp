/*
 * Evaluates numeric function calls as single expressions and compares their typed debug text, so
 * Int64(1) and Float64(1.0) count as different answers. Each test hands a table of expressions to
 * one checker, which evaluates them through a shared query fixture. The fixture's constructor
 * registers parameters for values such as NaN and the smallest 64-bit integer. The tables cover
 * argument counts, result types, rounding, domain limits and conversions.
 */
#include "engine/graph/cypher/exec/functions/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/query_fixture.h"

namespace tarnel::engine::cypher {
namespace numeric_tests {
namespace {

using query_test::QueryFixture;

// The expected text is either a typed value such as Int64(5) or the message of a failed evaluation
// after "error: ".
struct Case {
  const char* input;
  const char* expected;
};

void expect_all(const QueryFixture& f, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(f.eval(c.input), c.expected);
  }
}

class NumericFunctions : public ::testing::Test {
 protected:
  // The member f is already constructed when this body runs, although it is declared further down,
  // so its parameters can be filled here.
  NumericFunctions() {
    // The one 64-bit integer whose negation does not fit: abs would need 9223372036854775808, one
    // more than the maximum.
    f.params.emplace("min", Value::int64(std::numeric_limits<std::int64_t>::min()));
    f.params.emplace("nan", Value::float64(std::numeric_limits<double>::quiet_NaN()));
    f.params.emplace("id", Value::unique_id(7));
  }
  QueryFixture f;
};

// A wrong count is reported before an argument is evaluated: pow(1 / 0) names the missing
// exponent, not the division by zero. Surplus arguments to pi and sqrt are not evaluated at all.
// round evaluates its value first and stops at null, so its precision fails only when the value is
// a number. The messages use one name per function, so power reports itself as pow.
TEST_F(NumericFunctions, CheckArityBeforeEvaluating) {
  expect_all(f, {
                    {"abs()", "error: abs() requires at least one argument"},
                    {"ln()", "error: ln() requires at least one argument"},
                    {"toInteger()", "error: tointeger() requires at least one argument"},
                    {"pow(2)", "error: pow() requires 2 arguments: base, exponent"},
                    {"power(2, 3, 4)", "error: pow() requires 2 arguments: base, exponent"},
                    {"pow(1 / 0)", "error: pow() requires 2 arguments: base, exponent"},
                    {"atan2(1)", "error: atan2() requires 2 arguments: atan2(y, x)"},
                    {"atan2(1, 2, 3)", "error: atan2() requires 2 arguments: atan2(y, x)"},
                    {"pi(1 / 0)", "Float64(3.141592653589793)"},
                    {"pi()", "Float64(3.141592653589793)"},
                    {"sqrt(1, 1 / 0)", "Float64(1.0)"},
                    {"round(null, 1 / 0)", "Null"},
                    {"round(1.5, 1 / 0)", "error: Integer division by zero"},
                });
}

// abs keeps Int64 for integers, while floor and ceil give Float64. sign gives Int64 for floats
// too, with 0 for negative zero and NaN. A unique id is treated as a float, so abs($id) is 7.0.
// Text and booleans give Null.
TEST_F(NumericFunctions, KeepTheIntegerTypeOnlyWhereTheyShould) {
  expect_all(f, {
                    {"abs(-5)", "Int64(5)"},
                    {"abs(-5.0)", "Float64(5.0)"},
                    {"abs(-0.0)", "Float64(0.0)"},
                    {"abs($min)", "error: Integer overflow in abs()"},
                    {"abs($id)", "Float64(7.0)"},
                    {"abs('x')", "Null"},
                    {"abs(null)", "Null"},
                    {"sign(-0.5)", "Int64(-1)"},
                    {"sign(3)", "Int64(1)"},
                    {"sign(-0.0)", "Int64(0)"},
                    {"sign($nan)", "Int64(0)"},
                    {"floor($id)", "Float64(7.0)"},
                    {"ceil(1.2)", "Float64(2.0)"},
                    {"ceiling(-1.2)", "Float64(-1.0)"},
                    {"floor(-1.2)", "Float64(-2.0)"},
                    {"floor(true)", "Null"},
                });
}

// With precision 2, 1234.5678 scales to 123456.78, rounds to 123457 and becomes 1234.57. With -2,
// -1250 scales to -12.5, rounds to -13 and becomes -1300. A fractional precision is truncated, so
// 1.9 acts as 1; NaN, null and text act as 0. Scales beyond the range of a double need care: 400
// leaves the value as it is, and -400 gives zero with the sign kept. 0.49999999999999994 must give
// 0, though adding 0.5 to it in doubles yields 1.
TEST_F(NumericFunctions, RoundHalvesAwayFromZeroAtAnyPrecision) {
  expect_all(f, {
                    {"round(2.5)", "Float64(3.0)"},
                    {"round(-2.5)", "Float64(-3.0)"},
                    {"round(0.49999999999999994)", "Float64(0.0)"},
                    {"round(3)", "Float64(3.0)"},
                    {"round(1234.5678, 2)", "Float64(1234.57)"},
                    {"round(1234.5, -2)", "Float64(1200.0)"},
                    {"round(-1250, -2)", "Float64(-1300.0)"},
                    {"round(1.5, null)", "Float64(2.0)"},
                    {"round(1.5, 'x')", "Float64(2.0)"},
                    {"round(1.25, 1.9)", "Float64(1.3)"},
                    {"round(1.25, $nan)", "Float64(1.0)"},
                    {"round(1.2345, 400)", "Float64(1.2345)"},
                    {"round(-5.0, -400)", "Float64(-0.0)"},
                    {"round(5.0, -309)", "Float64(0.0)"},
                    {"round(1e300, 20)", "Float64(1e300)"},
                    {"round('x', 2)", "Null"},
                });
}

// sqrt and the logarithms turn an argument outside their domain into Null, but asin(2) stays NaN
// and cot(0) stays infinite. Negative zero is inside the domain of sqrt and keeps its sign.
// Numeric text is not converted here, so pow('2', 2) is Null.
TEST_F(NumericFunctions, GiveNullOutsideTheirDomain) {
  expect_all(f, {
                    {"sqrt(-1)", "Null"},
                    {"sqrt(-0.0)", "Float64(-0.0)"},
                    {"sqrt($nan)", "Null"},
                    {"sqrt(4)", "Float64(2.0)"},
                    {"log(0)", "Null"},
                    {"ln(-1)", "Null"},
                    {"log10(1000)", "Float64(3.0)"},
                    {"exp(0)", "Float64(1.0)"},
                    {"asin(2)", "Float64(NaN)"},
                    {"cot(0)", "Float64(inf)"},
                    {"haversin(0)", "Float64(0.0)"},
                    {"degrees(pi())", "Float64(180.0)"},
                    {"radians(180)", "Float64(3.141592653589793)"},
                    {"pow(2, 10)", "Float64(1024.0)"},
                    {"power(2, null)", "Null"},
                    {"pow('2', 2)", "Null"},
                    {"atan2(1, 1)", "Float64(0.7853981633974483)"},
                    {"atan2(null, 'x')", "Null"},
                    {"atan2(1, 'x')", "Null"},
                });
}

// Text converts to an integer only when the whole of it is a decimal integer in 64-bit range, so a
// leading space, a point or a lone sign gives Null. Floats are cut toward zero: -3.9 becomes -3.
// 9.3e18 is above the maximum of about 9.22e18 and gives Null. A boolean converts to an integer
// but not to a float.
TEST_F(NumericFunctions, ConvertToIntegerAndFloatWithoutFailing) {
  expect_all(f, {
                    {"toInteger('42')", "Int64(42)"},
                    {"toInteger('-9223372036854775808')", "Int64(-9223372036854775808)"},
                    {"toInteger('9223372036854775808')", "Null"},
                    {"toInteger(' 42')", "Null"},
                    {"toInteger('4.2')", "Null"},
                    {"toInteger('+')", "Null"},
                    {"toInteger(3.9)", "Int64(3)"},
                    {"toInteger(-3.9)", "Int64(-3)"},
                    {"toInteger(9.3e18)", "Null"},
                    {"toInteger($nan)", "Null"},
                    {"toInteger(true)", "Int64(1)"},
                    {"toInt($id)", "Int64(7)"},
                    {"toInteger([1])", "Null"},
                    {"toFloat('1e3')", "Float64(1000.0)"},
                    {"toFloat('-Infinity')", "Float64(-inf)"},
                    {"toFloat(' 1')", "Null"},
                    {"toFloat(true)", "Null"},
                    {"toFloat(2)", "Float64(2.0)"},
                });
}

}  // namespace
}  // namespace numeric_tests
}  // namespace tarnel::engine::cypher
