// The download header: one fallback character per character of the name, and the name's UTF-8
// bytes percent-encoded outside the attribute characters.
#include "visual-cli/api/content_disposition.h"

#include <gtest/gtest.h>

namespace tarnel::server {
namespace content_disposition_tests {
namespace {

TEST(ContentDisposition, FallbackAndEncodedName) {
  struct Case {
    const char* name;
    std::string_view file_name;
    const char* expected;
  };
  // In the first row each é is two bytes but one character: the fallback gets a single underscore
  // for it, while the encoded name gets %C3%A9. The space also becomes an underscore there and %20
  // in the encoded form. The four-byte emoji gives one underscore and four escapes.
  const Case cases[] = {
      {"accents and a space", "r\xC3\xA9sum\xC3\xA9 1.csv",
       "attachment; filename=\"r_sum__1.csv\"; filename*=UTF-8''r%C3%A9sum%C3%A9%201.csv"},
      {"a double quote", "a\"b.svg",
       "attachment; filename=\"a_b.svg\"; filename*=UTF-8''a%22b.svg"},
      {"attribute characters kept", "x!#$&+-.^_`|~9.png",
       "attachment; filename=\"x!#$&+-.^_`|~9.png\"; filename*=UTF-8''x!#$&+-.^_`|~9.png"},
      {"backslash kept in the fallback only", "a\\b",
       "attachment; filename=\"a\\b\"; filename*=UTF-8''a%5Cb"},
      {"controls and delete", "a\tb\x7F",
       "attachment; filename=\"a_b_\"; filename*=UTF-8''a%09b%7F"},
      {"four-byte character is one", "\xF0\x9F\x98\x80.csv",
       "attachment; filename=\"_.csv\"; filename*=UTF-8''%F0%9F%98%80.csv"},
      {"empty", "", "attachment; filename=\"\"; filename*=UTF-8''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole header value is compared, including the order of its two parts; an empty name
    // still writes both.
    EXPECT_EQ(content_disposition_attachment(c.file_name), c.expected);
  }
}

}  // namespace
}  // namespace content_disposition_tests
}  // namespace tarnel::server
