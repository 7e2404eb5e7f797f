/*
 * Checks UTF-8 validation, which reports how many leading bytes are valid, and the test for
 * whether a byte offset falls between two characters.
 */
#include "engine/base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnel::engine {
namespace utf8_tests {
namespace {

TEST(Utf8, ValidUpTo) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t valid_up_to;
  };
  // The count stops at the start of the first bad sequence, never inside it: "cut short" has ten
  // ASCII bytes and two of a three-byte character, giving 10. After F4 the second byte may reach
  // only 8F, so F4 90 is refused.
  const Case cases[] = {
      {"empty", "", 0},
      {"ascii", "hello, world and more ascii", 27},
      {"two-byte", "caf\xC3\xA9", 5},
      {"three-byte", "\xE2\x82\xAC", 3},
      {"four-byte", "\xF0\x9F\x98\x80", 4},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", 4},
      {"above U+10FFFF", "ab\xF4\x90\x80\x80", 2},
      {"overlong two-byte", "\xC0\xAF", 0},
      {"overlong three-byte", "x\xE0\x80\xAF", 1},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", 0},
      {"surrogate", "\xED\xA0\x80", 0},
      {"lone continuation", "abc\x80", 3},
      {"cut short", "abcdefghij\xE2\x82", 10},
      {"bad continuation", "\xE2\x28\xA1", 0},
      {"0xFF", "\xFF", 0},
      {"nul is valid", std::string("a\0b", 3), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_valid_up_to(c.bytes), c.valid_up_to);
    // Text is valid exactly when the valid prefix covers all of it.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid_up_to == c.bytes.size());
  }
}

TEST(Utf8, CharBoundary) {
  const std::string text = "a\xC3\xA9z";
  EXPECT_TRUE(is_utf8_char_boundary(text, 0));
  EXPECT_TRUE(is_utf8_char_boundary(text, 1));
  // Offset 2 is the second byte of the two-byte character. Offset 4 equals the size and counts as
  // a boundary; 5 lies beyond it.
  EXPECT_FALSE(is_utf8_char_boundary(text, 2));
  EXPECT_TRUE(is_utf8_char_boundary(text, 3));
  EXPECT_TRUE(is_utf8_char_boundary(text, 4));
  EXPECT_FALSE(is_utf8_char_boundary(text, 5));
}

}  // namespace
}  // namespace utf8_tests
}  // namespace tarnel::engine
