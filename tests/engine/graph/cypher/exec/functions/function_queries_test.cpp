// The function families end to end: queries without MATCH through the read entry.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"

namespace tarnel::engine::cypher {
namespace function_queries_tests {
namespace {

// Unlike the expression tests, each row here is a whole query, and cells appear in display text:
// strings are quoted and integers carry no type name.
struct Case {
  const char* query;
  std::string expected;  // the rows' cells in display text, or the error
};

// Some rows depend on several parts at once. range(1, 10, 3) yields 1, 4, 7 and 10, so its size is
// 4; collect skips the null and leaves 2 items; the dot product 4 + 10 + 18 prints as 32.00. The
// query ordered by v returns two rows, whose cells are joined with " | ", so their order is
// checked as well.
TEST(FunctionQueries, RunWithoutMatch) {
  query_test::QueryFixture f;
  const std::vector<Case> cases{
      {"RETURN toUpper('ß') AS v", "\"SS\""},
      {"RETURN tarnel.TOUPPER('a') AS v", "\"A\""},
      {"RETURN split('a,b,', ',') AS v", "[\"a\", \"b\", \"\"]"},
      {"RETURN text_edit_distance('kitten', 'sitting') AS v", "3"},
      {"RETURN size(range(1, 10, 3)) AS v", "4"},
      {"RETURN toString(add_months(date('2023-01-31'), 1)) AS v", "\"2023-02-28\""},
      {"RETURN dot([1, 2, 3], [4, 5, 6]) AS v", "32.00"},
      {"UNWIND [1, null, 2] AS x RETURN size(collect(x)) AS n", "2"},
      {"UNWIND ['b', 'a'] AS x RETURN toUpper(x) AS v ORDER BY v", "\"A\" | \"B\""},
      {"RETURN text_ngrams('ab', 0) AS v", "error: text_ngrams(): n must be ≥ 1"},
      {"RETURN range(0, 8388608) AS v",
       "error: range() would materialize 8388609 items (268435488 bytes), exceeding the 256 MiB "
       "collection safety limit"},
      {"RETURN duration({Days: 1}) AS v",
       "error: duration(): unknown key 'Days' (expected "
       "years/months/weeks/days/hours/minutes/seconds)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(query_test::query_cells(f.graph(), c.query), c.expected);
  }
}

}  // namespace
}  // namespace function_queries_tests
}  // namespace tarnel::engine::cypher
