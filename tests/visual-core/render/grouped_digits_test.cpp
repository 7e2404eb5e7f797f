/*
 * Checks that a count is written with a comma between groups of three digits, counted from the
 * right.
 */
#include "visual-core/render/grouped_digits.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnel::visual {
namespace grouped_digits_tests {
namespace {

TEST(GroupedDigits, PutsACommaBetweenGroupsOfThree) {
  struct Case {
    std::uint64_t value;
    std::string expected;
  };
  // 999 and 1000 sit on either side of the first comma, 100000 must not start with one, and the
  // last value is the largest std::uint64_t.
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {12345, "12,345"},
      {100000, "100,000"},
      {1234567, "1,234,567"},
      {18446744073709551615u, "18,446,744,073,709,551,615"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(grouped_digits(c.value), c.expected);
  }
}

}  // namespace
}  // namespace grouped_digits_tests
}  // namespace tarnel::visual
