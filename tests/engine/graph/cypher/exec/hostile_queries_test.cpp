// Queries built to run without end or to expand without bound, through the read entry as the
// viewer runs them: each ends with the collection limit's text, the time-out text or its answer,
// never by walking what it would expand to.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/deadline.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"

namespace tarnel::engine::cypher {
namespace hostile_queries_tests {
namespace {

// reduce(m = {}, x IN range(1, k) | {a: m, b: m}): k + 1 maps that expand to 2^(k+1) - 1 values.
std::string doubled(int k) {
  return "reduce(m = {}, x IN range(1, " + std::to_string(k) + ") | {a: m, b: m})";
}

TEST(HostileQueries, EndWithALimitATimeOutOrTheirAnswer) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
    bool short_deadline = false;
  };
  const std::string map_refused =
      "error: Map literal would materialize 16777215 items (536870880 bytes), exceeding the 256 "
      "MiB collection safety limit";
  const std::string m40 = "WITH " + doubled(40) + " AS m ";
  const std::string rows22 = "UNWIND range(1, 40) AS i WITH " + doubled(22) + " AS m ";
  const std::string timed_out = "error: " + std::string(kQueryTimeoutText);
  const std::vector<Case> cases{
      {"the text form of a shared map", "RETURN toString(" + doubled(40) + ")", map_refused},
      {"its equality", m40 + "RETURN m = m", map_refused},
      {"its hash for DISTINCT", m40 + "RETURN count(DISTINCT m)", map_refused},
      {"its hash for grouping", m40 + "RETURN m, count(*)", map_refused},
      {"its order", m40 + "RETURN m ORDER BY m", map_refused},
      {"the answer's cells", m40 + "RETURN m", map_refused},
      {"its keys", m40 + "RETURN size(keys(m))", map_refused},
      {"a collected shared map",
       "UNWIND range(1, 3) AS i WITH " + doubled(21) + " AS m RETURN size(collect(m))",
       "error: collect() would materialize 12582909 items (402653088 bytes), exceeding the 256 "
       "MiB collection safety limit"},
      {"a list of shared maps", "RETURN size([x IN range(1, 3) | " + doubled(21) + "])",
       "error: List comprehension would materialize 12582909 items (402653088 bytes), exceeding "
       "the 256 MiB collection safety limit"},
      {"DISTINCT over rows that each build the map", rows22 + "RETURN count(DISTINCT m)", "1"},
      {"grouping by it", rows22 + "WITH m, count(*) AS c RETURN c", "40"},
      {"ordering by it", rows22 + "WITH m ORDER BY m LIMIT 1 RETURN size(keys(m))", "2"},
      {"equality of two built apart", "RETURN " + doubled(22) + " = " + doubled(22), "true"},
      {"the edit distance of two long texts", "RETURN text_edit_distance($a, $b)", timed_out, true},
      {"of two alternating texts", "RETURN text_edit_distance($ab, $ba)", timed_out, true},
  };
  fixtures::FixtureDir dir;
  const auto graph = scan_test::make_graph(scan_test::Backend::Memory, dir);
  QueryParams params;
  std::string ab;
  std::string ba;
  for (int i = 0; i < 32768; ++i) {
    ab += "ab";
    ba += "ba";
  }
  params.emplace("a", Value::string(std::string(65536, 'a')));
  params.emplace("b", Value::string(std::string(65536, 'b')));
  params.emplace("ab", Value::string(ab));
  params.emplace("ba", Value::string(ba));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExecuteOptions options;
    options.parameters = &params;
    options.deadline = c.short_deadline ? Deadline::after_ms(50) : Deadline::none();
    options.max_work_units = 5'000'000;
    const std::string answer = query_test::query_rows(*graph, c.text, options);
    // The time-out text may end with the elapsed time.
    if (c.short_deadline) {
      EXPECT_TRUE(answer.starts_with(c.expected)) << answer;
    } else {
      EXPECT_EQ(answer, c.expected);
    }
  }
}

}  // namespace
}  // namespace hostile_queries_tests
}  // namespace tarnel::engine::cypher
