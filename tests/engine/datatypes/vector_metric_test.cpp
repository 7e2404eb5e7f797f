/*
 * Tests how metric names become numeric codes and how a requested code is combined with a stored
 * name. Code 255 is the answer for an unknown name and, as a request, means that nothing was
 * requested.
 */
#include "engine/datatypes/vector_metric.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tarnel::engine {
namespace vector_metric_tests {
namespace {

TEST(VectorMetric, NamesMapToCodesExactly) {
  struct Case {
    // A std::string, because one case has a zero byte after cosine; a char pointer would end there
    // and turn it into a known name.
    std::string name;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"cosine", 0},      {"dot_product", 1}, {"euclidean", 2},   {"poincare", 3},
      {"Cosine", 255},    {"cosine ", 255},   {" cosine", 255},   {"dot-product", 255},
      {"EUCLIDEAN", 255}, {"", 255},          {"manhattan", 255}, {std::string("cosine\0", 7), 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vector_metric_from_name(c.name), c.expected);
  }
}

// Without a request the stored name decides, and with neither the result is 0, cosine. A request
// is not checked against the table, as 7 shows.
TEST(VectorMetric, ARequestedMetricWinsOverTheStoredName) {
  struct Case {
    const char* name;
    std::uint8_t requested;
    std::optional<std::string> stored;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"requested euclidean, stored cosine", 2, "cosine", 2},
      {"requested cosine, stored unknown", 0, "manhattan", 0},
      {"nothing requested, nothing stored", 255, std::nullopt, 0},
      {"nothing requested, stored poincare", 255, "poincare", 3},
      {"nothing requested, stored dot_product", 255, "dot_product", 1},
      {"nothing requested, stored unknown", 255, "manhattan", 255},
      {"nothing requested, stored empty", 255, "", 255},
      {"an out-of-table request passes through", 7, std::nullopt, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Left without a value when nothing is stored; otherwise it views the string in the table,
    // which outlives the call.
    std::optional<std::string_view> stored;
    if (c.stored) stored = *c.stored;
    EXPECT_EQ(parse_vector_metric(c.requested, stored), c.expected);
  }
}

}  // namespace
}  // namespace vector_metric_tests
}  // namespace tarnel::engine
