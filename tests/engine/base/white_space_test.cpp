/*
 * Checks trimming by the Unicode White_Space property: whole characters are removed from both ends
 * of UTF-8 text, while white space inside stays.
 */
#include "engine/base/white_space.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnel::engine {
namespace white_space_tests {
namespace {

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string name;
    std::string text;
    std::string want;
  };
  // Trimming must decode, not compare bytes: 0x85 and 0xA0 are white space as code points, but as
  // lone bytes they encode nothing and stay. U+200B lacks the property despite its name.
  const Case cases[] = {
      {"ascii", " \t\n\v\f\rab c\r\n ", "ab c"},
      {"no-break space and next line", "\xC2\xA0x\xC2\x85", "x"},
      {"ogham, en quad, hair space", "\xE1\x9A\x80\xE2\x80\x80y\xE2\x80\x8A", "y"},
      {"line and paragraph separators", "\xE2\x80\xA8z\xE2\x80\xA9", "z"},
      {"narrow nbsp, math space, ideographic", "\xE2\x80\xAF\xE2\x81\x9Fw\xE3\x80\x80", "w"},
      {"zero-width space is not white space", "\xE2\x80\x8Bv", "\xE2\x80\x8Bv"},
      {"a lone continuation byte stays", "\x85q\xA0", "\x85q\xA0"},
      {"all white space", " \xC2\xA0 ", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string(trim_white_space(c.text)), c.want);
  }
}

TEST(IsUnicodeWhiteSpace, KnowsThePropertyBoundaries) {
  // U+2000 to U+200A is one run, tested at both ends and just past it. U+0008 lies just below the
  // run that starts with tab.
  EXPECT_TRUE(is_unicode_white_space(U'\u2000'));
  EXPECT_TRUE(is_unicode_white_space(U'\u200A'));
  EXPECT_FALSE(is_unicode_white_space(U'\u200B'));
  EXPECT_TRUE(is_unicode_white_space(U'\u3000'));
  EXPECT_FALSE(is_unicode_white_space(U'\u0008'));
  EXPECT_FALSE(is_unicode_white_space(U'x'));
}

}  // namespace
}  // namespace white_space_tests
}  // namespace tarnel::engine
