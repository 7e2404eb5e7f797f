/*
 * Checks the SVG text helpers for numbers, colours, escaping, a size-limited buffer and a tag
 * builder. The first three tests run tables of an input and its exact output; the rows have no
 * names, so SCOPED_TRACE reports the expected text to identify a failing row. The buffer and tag
 * tests drive objects through a sequence of calls, where the order decides the result.
 */
#include "visual-core/render/svg_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tarnel::visual {
namespace svg_text_tests {
namespace {

// Rounding works on the stored binary value. 0.125 and 0.375 are exact ties and go to the even
// digit, giving 0.12 and 0.38, while 2.675 is stored slightly low and gives 2.67. A negative that
// rounds to zero loses its sign.
TEST(SvgNumber, TwoDecimalsOfTheExactValueThenTrimmed) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {12.0, "12"},
      {-0.001, "0"},
      {std::nan(""), "0"},
      {0.125, "0.12"},
      {0.375, "0.38"},
      {1234.5678, "1234.57"},
      {-0.0, "0"},
      {-0.005, "-0.01"},
      {-2.5, "-2.5"},
      {inf, "0"},
      {-inf, "0"},
      {0.0, "0"},
      {100.0, "100"},
      {0.005, "0.01"},
      {1e21, "1000000000000000000000"},
      {2.675, "2.67"},
      {-0.004, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(svg_number(c.value), c.text);
  }
}

// Halves round up: 0.5 / 255 becomes 01 and 1.5 / 255 becomes 02. For 0.35 the channel is 89.25,
// so 89, or hex 59. NaN counts as 0.
TEST(SvgColorText, ChannelsRoundedAndClampedWithoutAlpha) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    SceneColor color;
    const char* text;
  } cases[] = {
      {{0, 0, 0, 1}, "#000000"},
      {{1, 1, 1, 0}, "#ffffff"},
      {{0.35, 0.65, 0.98, 0.92}, "#59a6fa"},
      {{2, -1, nan, 0.5}, "#ff0000"},
      {{0.5 / 255, 1.5 / 255, 0.49 / 255, 1}, "#010200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(svg_color_text(c.color), c.text);
  }
}

// A well-formed character that XML forbids becomes one space, an encoded surrogate included,
// whereas a malformed byte becomes U+FFFD. The NUL row passes an explicit length because a plain
// literal would stop at the NUL.
TEST(XmlEscape, EntitiesAndCharactersXmlCannotCarry) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"A & B", "A &amp; B"},
      {"<a href=\"x\">'y'</a>", "&lt;a href=&quot;x&quot;&gt;&apos;y&apos;&lt;/a&gt;"},
      {"bell\x07here", "bell here"},
      {std::string("nul\0x", 5), "nul x"},
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {"\x1f", " "},
      {"\xEF\xBF\xBE and \xEF\xBF\xBF", "  and  "},
      {"\xEF\xBF\xBD kept", "\xEF\xBF\xBD kept"},
      {"Zoë \xF0\x9F\x98\x80", "Zoë \xF0\x9F\x98\x80"},
      {"bad \xC3 byte", "bad \xEF\xBF\xBD byte"},
      {"surrogate \xED\xA0\x80", "surrogate  "},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(xml_escape(c.in), c.out);
  }
}

TEST(SvgBuffer, APieceThatDoesNotFitEndsTheDocument) {
  SvgBuffer out(10);
  out.append("12345");
  out.append("67890");
  EXPECT_FALSE(out.overflowed());
  EXPECT_EQ(out.text(), "1234567890");
  // An empty piece still fits a full buffer.
  out.append("");
  EXPECT_FALSE(out.overflowed());
  out.append("x");
  EXPECT_TRUE(out.overflowed());
  SvgBuffer small(4);
  small.append("12345");
  // Overflow is permanent: this piece alone would fit in four bytes, yet the text stays empty.
  small.append("1");
  EXPECT_TRUE(small.overflowed());
  EXPECT_EQ(small.text(), "");
}

// The three endings differ: end() closes the element and adds a newline, open() leaves it open for
// children, and end_inline() closes it without a newline.
TEST(SvgTag, AttributesInCallOrder) {
  EXPECT_EQ(SvgTag("rect").attr("fill", "#fff").number("x", 1.5).end(),
            "<rect fill=\"#fff\" x=\"1.5\"/>\n");
  EXPECT_EQ(SvgTag("g").number("opacity", 0.125).open(), "<g opacity=\"0.12\">");
  EXPECT_EQ(SvgTag("rect").end_inline(), "<rect/>");
}

}  // namespace
}  // namespace svg_text_tests
}  // namespace tarnel::visual
