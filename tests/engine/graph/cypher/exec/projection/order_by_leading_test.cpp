// An ORDER BY that a LIMIT follows puts only the rows the LIMIT keeps in place: the rows equal
// those of the full sort (the same query with SKIP 0 between, which sorts every row), with ties
// on the first key across the limit, nulls, mixed kinds, no rows, limits of zero and beyond the
// rows, on every backend, sequentially and with parallel key evaluation.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/fused/fused_plan_run.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher {
namespace order_by_leading_test {
namespace {

using fused_test::run_text;
using fused_test::RunOptions;
using match_test::Backend;

struct Case {
  std::string name;
  std::string head;  // the query up to its LIMIT
  std::string tail;  // the LIMIT and what follows
};

std::vector<Case> cases() {
  return {
      {"nulls first on the first key",
       "MATCH (p) RETURN p.age AS age, p.name AS name ORDER BY age, name", "LIMIT 3"},
      {"descending first key",
       "MATCH (p) RETURN p.age AS age, p.name AS name ORDER BY age DESC, name", "LIMIT 4"},
      {"after a WITH, on what it leaves out", "MATCH (p) WITH p ORDER BY p.age % 2, p.name DESC",
       "LIMIT 2 RETURN p.name AS name"},
      {"mixed kinds",
       "UNWIND [3, 'a', null, 1.5, 2, 'b', true, [1], 2, 1] AS x WITH x, toString(x) AS s "
       "ORDER BY x, s",
       "LIMIT 5 RETURN x, s"},
      {"ties on the first key across the limit",
       "UNWIND [1, 1, 1, 1, 2] AS x UNWIND ['d', 'c', 'b', 'a'] AS y RETURN x, y ORDER BY x, y "
       "DESC",
       "LIMIT 3"},
      {"no rows", "MATCH (p:Ghost) RETURN p.name AS n, p.age AS a ORDER BY a, n", "LIMIT 2"},
      {"a limit beyond the rows", "MATCH (p) RETURN p.name AS n, p.age AS a ORDER BY a, n",
       "LIMIT 1000"},
      {"a limit of zero", "MATCH (p) RETURN p.name AS n, p.age AS a ORDER BY a, n", "LIMIT 0"},
      {"enough rows for parallel keys",
       "UNWIND range(1, 12000) AS i RETURN i % 7 AS a, -i AS b ORDER BY a DESC, b", "LIMIT 5"},
      {"a failing key sorts as null", "UNWIND [2, 0, 1, 0] AS x RETURN x ORDER BY x % 2, 10 / x",
       "LIMIT 3"},
  };
}

TEST(OrderByLeading, KeepsTheRowsOfTheFullSort) {
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(match_test::people_and_cities(), backend, dir);
    for (const Case& c : cases()) {
      SCOPED_TRACE(c.name + " / " + match_test::backend_name(backend));
      const std::string limited = c.head + " " + c.tail;
      const std::string full = c.head + " SKIP 0 " + c.tail;
      for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel" : "sequential");
        RunOptions options;
        options.parallel = parallel;
        const std::string expected = run_text(*graph, run_test::parse(full), options);
        EXPECT_FALSE(expected.starts_with("error: ")) << expected;
        EXPECT_EQ(run_text(*graph, run_test::parse(limited), options), expected);
      }
    }
  }
}

}  // namespace
}  // namespace order_by_leading_test
}  // namespace tarnel::engine::cypher
