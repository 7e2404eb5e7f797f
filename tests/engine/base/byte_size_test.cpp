#include "engine/base/byte_size.h"

#include <gtest/gtest.h>

namespace tarnel::engine {
namespace byte_size_tests {
namespace {

TEST(FormatByteSize, UsesBinaryUnits) {
  struct Case {
    std::uint64_t bytes;
    std::string_view expected;
  };
  const Case cases[] = {
      {0, "0 B"},
      {1'023, "1023 B"},
      {1'024, "1 KB"},
      {1'048'575, "1023 KB"},
      {1'048'576, "1 MB"},
      {1'073'741'823, "1023 MB"},
      {1'073'741'824, "1.0 GB"},
      {1'610'612'736, "1.5 GB"},
      // 1.25 GiB and 1.75 GiB are exact in binary: ties go to the even digit.
      {1'342'177'280, "1.2 GB"},
      {1'879'048'192, "1.8 GB"},
      {17'179'869'184, "16.0 GB"},
      {18'446'744'073'709'551'615ull, "17179869184.0 GB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(format_byte_size(c.bytes), c.expected);
  }
}

}  // namespace
}  // namespace byte_size_tests
}  // namespace tarnel::engine
