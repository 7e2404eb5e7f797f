/*
 * Checks that quoted_name wraps a name in double quotes, keeps printable Unicode as it is and
 * escapes the rest by code point, so that invisible characters show up in the output.
 */
#include "engine/base/quoted_name.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnel::engine {
namespace quoted_name_test {
namespace {

TEST(QuotedName, EscapesWhatDoesNotPrintAndKeepsWhatDoes) {
  struct Case {
    std::string name;
    std::string quoted;
  };
  const Case cases[] = {
      {"q1", "\"q1\""},
      {" q1", "\" q1\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"a\tb\r\nc", "\"a\\tb\\r\\nc\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\"\xE6\x97\xA5\xE6\x9C\xAC\""},
      {std::string("a\0b", 3), "\"a\\u{0}b\""},
      {"\x1B[1m", "\"\\u{1b}[1m\""},
      {"\x7F", "\"\\u{7f}\""},
      {"\xC2\x85", "\"\\u{85}\""},  // Cc (C1)
      {"a\xE2\x80\x8B"
       "b",
       "\"a\\u{200b}b\""},                // Cf zero-width space
      {"\xC2\xA0", "\"\\u{a0}\""},        // Zs no-break space
      {"\xE3\x80\x80", "\"\\u{3000}\""},  // Zs ideographic space
      {"\xE2\x80\xA8", "\"\\u{2028}\""},  // Zl
      {"\xE2\x80\xA9", "\"\\u{2029}\""},  // Zp
      {"\xEE\x80\x80", "\"\\u{e000}\""},  // Co
      {"\xCD\xB8"
       "x",
       "\"\\u{378}x\""},  // Cn
      {"\xFF", "\"\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_name(c.name), c.quoted) << c.quoted;
}

}  // namespace
}  // namespace quoted_name_test
}  // namespace tarnel::engine
