// The header value rule of the file and image answers.
#include "visual-cli/api/output_headers.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnel::server {
namespace output_headers_tests {
namespace {

struct Case {
  const char* name;
  std::string value;
  bool sent;
};

// A value may hold tab, the bytes from space upward and those from 128 to 255, but no other
// control byte and not delete (127). The nul case passes its length of 3, since a plain literal
// would end at the nul.
TEST(OutputHeaders, ValueRule) {
  const Case cases[] = {
      {"plain", "3 nodes", true},
      {"empty", "", true},
      {"tab", "a\tb", true},
      {"em dash", "a \xE2\x80\x94 b", true},
      {"byte 128", std::string("a\x80"), true},
      {"byte 255", std::string("\xFF"), true},
      {"newline", "a\nb", false},
      {"carriage return", "a\rb", false},
      {"nul", std::string("a\0b", 3), false},
      {"unit separator", "a\x1F", false},
      {"delete", "a\x7F", false},
  };
  // The neighbours show that a refused value drops only its own header: three headers become two,
  // and x-after still comes last.
  for (const auto& c : cases) {
    HttpResponse response;
    add_output_header(response, "x-before", "1");
    add_output_header(response, "x-value", c.value);
    add_output_header(response, "x-after", "2");
    ASSERT_EQ(response.headers.size(), c.sent ? 3U : 2U) << c.name;
    EXPECT_EQ(response.headers.back().value, "2") << c.name;
    if (c.sent) {
      EXPECT_EQ(response.headers[1].value, c.value) << c.name;
    }
    EXPECT_EQ(header_value_sendable(c.value), c.sent) << c.name;
  }
}

}  // namespace
}  // namespace output_headers_tests
}  // namespace tarnel::server
