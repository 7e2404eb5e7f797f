/*
 * Checks how JSON numbers are turned into text: which digits are written, when an exponent is
 * used, and that the text reads back to the same value. Fixed tables cover the edges of the plain
 * and scientific ranges for both float widths, and a seeded random test covers bit patterns at
 * large. The two small helpers hide the caller-supplied buffer that the formatters write through.
 */
#include "engine/base/json/number_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace tarnel::engine::json {
namespace number_format_tests {
namespace {

// The result is copied into an owning string before the local buffer goes out of scope, so the
// caller holds nothing that depends on it.
std::string f64_text(double v) {
  NumberBuffer b;
  return std::string(format_f64(v, b));
}
std::string f32_text(float v) {
  NumberBuffer b;
  return std::string(format_f32(v, b));
}

TEST(NumberFormat, DoublesTakeShortestDigitsAndTheirNotation) {
  struct Case {
    const char* name;
    double input;
    const char* expected;
  };
  // Plain notation holds from 0.00001 up to 1e15; 1e-6 and 1e16 already switch to an exponent.
  // Whole values get ".0" in plain form but not before an exponent, and positive exponents carry a
  // plus sign. NaN and the infinities become null because JSON has no number for them.
  const Case cases[] = {
      {"one", 1.0, "1.0"},
      {"hundred", 100.0, "100.0"},
      {"four", 4.0, "4.0"},
      {"half", 12.5, "12.5"},
      {"1e15 plain", 1e15, "1000000000000000.0"},
      {"1e16 scientific", 1e16, "1e+16"},
      {"1.5e-7", 1.5e-7, "1.5e-7"},
      {"0.00001 plain", 0.00001, "0.00001"},
      {"0.000001 scientific", 0.000001, "1e-6"},
      {"123.456", 123.456, "123.456"},
      {"smallest subnormal", 5e-324, "5e-324"},
      {"zero", 0.0, "0.0"},
      {"negative zero", -0.0, "-0.0"},
      {"negative", -2.5, "-2.5"},
      {"big exponent", 2.5e300, "2.5e+300"},
      {"0.25", 0.25, "0.25"},
      {"0.015", 0.015, "0.015"},
      {"12345", 12345.0, "12345.0"},
      {"digits across the point", 1234567.891, "1234567.891"},
      {"max", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {"nan", std::nan(""), "null"},
      {"infinity", std::numeric_limits<double>::infinity(), "null"},
      {"negative infinity", -std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f64_text(c.input), c.expected);
  }
}

TEST(NumberFormat, FloatsUseTheirOwnWidthAndWindow) {
  struct Case {
    const char* name;
    float input;
    const char* expected;
  };
  // The plain range differs from that of double: 1e-6 is still plain here, while 1e13 is already
  // scientific.
  const Case cases[] = {
      {"tenth keeps f32 digits", 0.1f, "0.1"},
      {"1e-6 plain", 0.000001f, "0.000001"},
      {"1e-7 scientific", 1e-7f, "1e-7"},
      {"1e12 plain", 1e12f, "1000000000000.0"},
      {"1e13 scientific", 1e13f, "1e+13"},
      {"four", 4.0f, "4.0"},
      {"quarter", 0.25f, "0.25"},
      {"nan", std::nanf(""), "null"},
      {"negative zero", -0.0f, "-0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f32_text(c.input), c.expected);
  }
  // Widened, the same f32 shows its double digits.
  EXPECT_EQ(f64_text(static_cast<double>(0.1f)), "0.10000000149011612");
}

TEST(NumberFormat, IntegersInFull) {
  // One buffer serves four calls, which works because each result is compared before the next call
  // reuses it.
  NumberBuffer b;
  EXPECT_EQ(format_u64(0, b), "0");
  EXPECT_EQ(format_u64(std::numeric_limits<std::uint64_t>::max(), b), "18446744073709551615");
  EXPECT_EQ(format_i64(std::numeric_limits<std::int64_t>::min(), b), "-9223372036854775808");
  EXPECT_EQ(format_i64(-5, b), "-5");
}

TEST(NumberFormat, RandomDoublesReadBackExactly) {
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    // Raw bits are used as the value instead of a uniform distribution, so tiny, huge and
    // subnormal numbers and both signs turn up.
    std::uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // NaN and infinity are written as null, which from_chars cannot read as a number.
    if (!std::isfinite(v)) continue;
    const std::string text = f64_text(v);
    double back = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(r.ec, std::errc()) << text;
    ASSERT_EQ(back, v) << text;
    // Comparison treats -0.0 and 0.0 as equal, so a lost sign needs its own check.
    ASSERT_EQ(std::signbit(back), std::signbit(v)) << text;
  }
  for (int i = 0; i < 20000; ++i) {
    std::uint32_t bits = static_cast<std::uint32_t>(rng());
    float v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    const std::string text = f32_text(v);
    // The text must be read back as float: the shortest digits for a float, such as 0.1, name a
    // different value when read as double.
    float back = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(r.ec, std::errc()) << text;
    ASSERT_EQ(back, v) << text;
  }
}

// Floats quoted in error messages are spelled out without an exponent here: 1e-7 becomes
// 0.0000001, where format_f64 would switch to scientific form.
TEST(NumberFormat, DescribesFoundFloatsWithAPoint) {
  EXPECT_EQ(describe_f64(3.5), "3.5");
  EXPECT_EQ(describe_f64(2.0), "2.0");
  EXPECT_EQ(describe_f64(1e-7), "0.0000001");
}

}  // namespace
}  // namespace number_format_tests
}  // namespace tarnel::engine::json
