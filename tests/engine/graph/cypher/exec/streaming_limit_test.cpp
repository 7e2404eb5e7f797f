// A literal LIMIT after an aggregating RETURN or WITH folds into the streaming top-k; a LIMIT
// parameter leaves ORDER BY and LIMIT to run as clauses. Both give the same rows.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace streaming_limit_tests {
namespace {

using run_test::error_text;
using run_test::result_text;

// Through the read entry: a literal LIMIT folds into the streaming top-k, a parameter does not.
TEST(StreamingDifferential, LiteralAndParameterLimitsAgree) {
  fixtures::FixtureDir dir;
  const auto graph = scan_test::make_graph(scan_test::Backend::Memory, dir);
  QueryParams params;
  params.insert_or_assign("k", Value::int64(3));
  const std::string rows = "UNWIND [5, 1, 5, 2, 1, 5, 7, 2, null, 9] AS x ";
  const char* shapes[] = {
      "RETURN x AS v, count(*) AS c ORDER BY c DESC, v LIMIT {}",
      "RETURN x % 2 AS odd, sum(x) AS s, max(x) AS m ORDER BY s DESC LIMIT {}",
      "WITH x AS v, count(*) AS c WHERE c < 3 ORDER BY v DESC LIMIT {} RETURN v, c",
  };
  for (const char* shape : shapes) {
    SCOPED_TRACE(shape);
    ExecuteOptions literal_options;
    ExecuteOptions parameter_options;
    parameter_options.parameters = &params;
    auto literal =
        execute_read(*graph, rows + fmt::format(fmt::runtime(shape), "3"), literal_options);
    auto parameter =
        execute_read(*graph, rows + fmt::format(fmt::runtime(shape), "$k"), parameter_options);
    ASSERT_TRUE(literal.has_value()) << error_text(literal.error());
    ASSERT_TRUE(parameter.has_value()) << error_text(parameter.error());
    EXPECT_EQ(literal->rows.size(), 3u);
    EXPECT_EQ(result_text(*literal), result_text(*parameter));
  }
}

}  // namespace
}  // namespace streaming_limit_tests
}  // namespace tarnel::engine::cypher
