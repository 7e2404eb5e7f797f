/*
 * Fixes the exact text of three helpers that render values for debug output: floats, quoted
 * strings and byte strings that may not be valid UTF-8. The tests are tables of input and expected
 * bytes, so a change of one character in the output format shows up here.
 */
#include "engine/base/debug_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarnel::engine {
namespace debug_text_tests {
namespace {

TEST(FloatDebugText, ShortestFormWithFractionOrExponent) {
  struct Case {
    double value;
    const char* expected;
  };
  // Plain notation runs from 0.0001 up to, but not including, 1e16; 9999999999999998.0 is the last
  // double below that bound. Plain whole numbers gain ".0", while exponent forms such as "1e16" do
  // not, and negative zero keeps its sign.
  const Case cases[] = {
      {2.0, "2.0"},
      {1.5, "1.5"},
      {-3.0, "-3.0"},
      {0.1, "0.1"},
      {0.0001, "0.0001"},
      {0.00001, "1e-5"},
      {1.5e-7, "1.5e-7"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {9999999999999998.0, "9999999999999998.0"},
      {-2.5e20, "-2.5e20"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1e300, "1e300"},
      {123456.789, "123456.789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(float_debug_text(c.value), c.expected);
  }
  EXPECT_EQ(float_debug_text(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(float_debug_text(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(float_debug_text(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(QuotedText, EscapesQuotesBackslashesAndControls) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // The explicit length 3 keeps the embedded NUL, which a plain literal would cut off. The bytes
  // C2 85 are one control code point, U+0085, so they give one escape and not two.
  const Case cases[] = {
      {"abc", "\"abc\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "\"a\\\\b\""},
      {"l\nr\rt\t", "\"l\\nr\\rt\\t\""},
      {std::string("z\0z", 3), "\"z\\0z\""},
      {"\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
      {"\xC2\x85", "\"\\u{85}\""},
      {"\xC3\xBC'", "\"\xC3\xBC'\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(quoted_text(c.input), c.expected);
  }
}

TEST(LossyUtf8, ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // U+FFFD, the replacement character, in UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xE2\x82"
       "A",
       r + "A"},                    // a cut three-byte sequence is one replacement
      {"\xF0\x9F\x98", r},          // a cut four-byte sequence at the end
      {"\xC0\xAF", r + r},          // overlong lead bytes are never valid
      {"\xED\xA0\x80", r + r + r},  // surrogates are refused byte by byte
      {"\xC3\xBC", "\xC3\xBC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(lossy_utf8(c.input), c.expected);
  }
}

}  // namespace
}  // namespace debug_text_tests
}  // namespace tarnel::engine
