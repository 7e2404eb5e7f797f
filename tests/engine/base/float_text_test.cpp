/*
 * Checks that decimal text is read as a whole or refused, and that a magnitude outside the range
 * of double still gives a value.
 */
#include "engine/base/float_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace tarnel::engine {
namespace float_text_tests {
namespace {

TEST(ReadDecimalDouble, ReadsInRangeAndRoundsOutOfRangeLikeC) {
  const double inf = std::numeric_limits<double>::infinity();
  const double min_sub = std::numeric_limits<double>::denorm_min();
  struct Case {
    std::string text;
    std::optional<double> want;
  };
  // Overflow gives infinity and underflow gives zero, not an empty result; only malformed text,
  // including a leading blank or trailing letters, is refused. Subnormals such as 2.5e-320 must
  // survive.
  const Case cases[] = {
      {"1.5", 1.5},           {"0.1", 0.1},
      {"1e3", 1000.0},        {"1.", 1.0},
      {"1e400", inf},         {"123456789e999", inf},
      {"1e-400", 0.0},        {"4.9406564584124654e-324", min_sub},
      {"2.5e-320", 2.5e-320}, {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"", std::nullopt},     {"abc", std::nullopt},
      {"1.5x", std::nullopt}, {" 1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> got = read_decimal_double(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (c.want) {
      EXPECT_EQ(*got, *c.want);
      // 0.0 equals -0.0, so the comparison above would miss a wrong sign on an underflowed zero.
      EXPECT_FALSE(std::signbit(*got));
    }
  }
}

}  // namespace
}  // namespace float_text_tests
}  // namespace tarnel::engine
