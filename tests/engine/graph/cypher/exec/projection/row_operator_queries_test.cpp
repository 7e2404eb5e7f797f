// ORDER BY, SKIP, LIMIT, UNWIND, grouping and windows reached from query text through the query
// run, the clause pipeline and projection.

#include <gtest/gtest.h>

#include <string>

#include "engine/graph/cypher/exec/query_run.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace row_operator_queries_tests {
namespace {

using run_test::error_text;
using run_test::parse;
using run_test::result_text;
using run_test::RunFixture;

// Every call builds its own fixture, so no case can see what an earlier query left behind. A
// failure comes back as text behind "error: ", which lets one expected column hold both rows and
// messages.
std::string run(const std::string& text) {
  RunFixture f;
  auto result = run_query(f.executor(), parse(text), std::nullopt);
  return result ? result_text(*result) : "error: " + error_text(result.error());
}

TEST(RowOperatorQueries, ShapeRowsFromQueryText) {
  struct Case {
    const char* name;
    const char* query;
    const char* expected;
  };
  // A sort key that fails does not fail the query here: 10 / x gives 5, 10 and a failure for 2, 1
  // and 0, and the failing row sorts last, where an ascending null goes too. Over no rows,
  // count(*) alone still gives one row with 0, but with a key beside it there are no groups and so
  // no rows. The values 1 and 1.0 form separate groups. The null row counts in count(*), so three
  // rows plus 1 give 4.
  const Case cases[] = {
      {"order ascending", "UNWIND [3, null, 1] AS x RETURN x ORDER BY x",
       "x: [Int64(1)] [Int64(3)] [Null]"},
      {"order descending", "UNWIND [3, null, 1] AS x RETURN x ORDER BY x DESC",
       "x: [Null] [Int64(3)] [Int64(1)]"},
      {"order by a failing key", "UNWIND [2, 0, 1] AS x RETURN x ORDER BY 10 / x",
       "x: [Int64(2)] [Int64(1)] [Int64(0)]"},
      {"skip and limit", "UNWIND [1, 2, 3, 4] AS x RETURN x SKIP 1 LIMIT 2",
       "x: [Int64(2)] [Int64(3)]"},
      {"limit float", "UNWIND [1, 2] AS x RETURN x LIMIT 2.0",
       "error: LIMIT requires a non-negative integer"},
      {"skip negative", "UNWIND [1, 2] AS x RETURN x SKIP -1",
       "error: SKIP requires a non-negative integer"},
      {"unwind a list text", "UNWIND \"[1, 2.5, 'a', null, true, x]\" AS v RETURN v",
       "v: [Int64(1)] [Float64(2.5)] [String(\"a\")] [Null] [Boolean(true)] [String(\"x\")]"},
      {"unwind null", "UNWIND null AS x RETURN x", "x:"},
      {"count over nothing", "UNWIND [] AS x RETURN count(*) AS c", "c: [Int64(0)]"},
      {"keys over nothing", "UNWIND [] AS x RETURN x AS k, count(*) AS c", "k, c:"},
      {"count without input", "RETURN count(*) AS c", "c: [Int64(1)]"},
      {"groups", "UNWIND [1, 2, 1.0, 2] AS x RETURN x AS k, count(*) AS c",
       "k, c: [Int64(1), Int64(1)] [Int64(2), Int64(2)] [Float64(1.0), Int64(1)]"},
      {"aggregate expression",
       "UNWIND [1, null, 2] AS x RETURN count(*) + 1 AS c, "
       "collect(x)[-1] AS last",
       "c, last: [Int64(4), Int64(2)]"},
      {"with grouping then order",
       "UNWIND [1, 2, 3] AS x WITH x % 2 AS odd, collect(x) AS xs "
       "RETURN odd, xs ORDER BY odd",
       "odd, xs: [Int64(0), List([Int64(2)])] [Int64(1), List([Int64(1), Int64(3)])]"},
      {"rank", "UNWIND [10, 10, 20] AS x RETURN x, rank() OVER (ORDER BY x) AS r",
       "x, r: [Int64(10), Int64(1)] [Int64(10), Int64(1)] [Int64(20), Int64(3)]"},
      {"dense rank descending",
       "UNWIND [10, 20, 10] AS x RETURN x, dense_rank() OVER (ORDER BY x DESC) AS r",
       "x, r: [Int64(10), Int64(2)] [Int64(20), Int64(1)] [Int64(10), Int64(2)]"},
      {"sum overflow", "UNWIND [9223372036854775807, 1] AS x RETURN sum(x) AS s",
       "error: Integer overflow in sum: result is outside the 64-bit integer range"},
  };
  for (const Case& c : cases) {
    // The trace puts the case name into a failure message, and EXPECT_EQ lets the remaining cases
    // run after a mismatch.
    SCOPED_TRACE(c.name);
    // The comparison is on exact text, so column names, value kinds and row order all matter. The
    // window cases rely on this: 10, 20, 10 ranked descending must stay in input order as 2, 1, 2.
    EXPECT_EQ(run(c.query), c.expected);
  }
}

}  // namespace
}  // namespace row_operator_queries_tests
}  // namespace tarnel::engine::cypher
