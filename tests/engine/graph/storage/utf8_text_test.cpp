/*
 * Checks how invalid UTF-8 is replaced and how the first fault is worded.
 */
#include "engine/graph/storage/utf8_text.h"

#include <gtest/gtest.h>

namespace tarnel::engine {
namespace utf8_text_tests {
namespace {

TEST(Utf8Text, LossyReplacesEachMaximalInvalidPrefix) {
  // EF BF BD encodes U+FFFD. E2 82 begins a valid character, so the pair gives one replacement; A0
  // may not follow ED, so those three bytes are replaced one by one.
  const struct {
    const char* name;
    std::string input;
    std::string expected;
  } cases[] = {
      {"valid", "ok \xC3\xA9", "ok \xC3\xA9"},
      {"cut at end", "\xC3", "\xEF\xBF\xBD"},
      {"cut inside", "a\xE2\x82z", "a\xEF\xBF\xBDz"},
      {"two bad bytes", "\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_lossy(c.input), c.expected);
  }
}

TEST(Utf8Text, ErrorTexts) {
  EXPECT_EQ(utf8_error_text("ab\xFF"), "invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ(utf8_error_text("a\xE2\x82z"), "invalid utf-8 sequence of 2 bytes from index 1");
  // Input that ends inside a character is "incomplete", not "invalid".
  EXPECT_EQ(utf8_error_text("a\xE2\x82"), "incomplete utf-8 byte sequence from index 1");
}

}  // namespace
}  // namespace utf8_text_tests
}  // namespace tarnel::engine
