// Counts over a closed triangle on a generated graph of every backend (the memory graph, the
// single file's mapped graph and the directory's disk graph): the same columns and rows, in the
// same order, as the RETURN gives over the triangle's rows passed through a WITH ... SKIP 0 (which
// leaves them to the general aggregation), the counts equal to the triangles counted from the edge
// list, and a budget the triangles pass failing as the rows fail. A WHERE between them goes before
// the WITH.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/exec/match/triangle_test_graph.h"
#include "tests/fixtures/fixture_dir.h"

namespace tarnel::engine::cypher {
namespace closed_triangle_groups_tests {
namespace {

using match_test::Backend;
using match_test::TriangleSpec;

// The patterns all bind the same six names, a, b, c, x, y and z, because the general form's WITH
// lists them all; a pattern without one of them would fail there.
const std::string kForward = "MATCH (a:Person)-[x:R]->(b:Person)-[y:R]->(c:Person), (a)-[z:R]->(c)";
// The last edge runs from c back to a, so the three edges form a directed cycle, and no corner has
// a label to narrow it.
const std::string kAgainst = "MATCH (a)-[x:R]->(b)-[y:R]->(c), (c)-[z:R]->(a)";
// Both path edges point into b, the first may be of either type, and only c has a label.
const std::string kMixed = "MATCH (a)-[x:R|S]->(b)<-[y:R]-(c), (a)-[z:S]->(c:Person)";
// The age of a is given in its second mention, so a condition there has to hold for the corner
// named first.
const std::string kConditioned =
    "MATCH (a:Person)-[x:R]->(b:Person {age: 2})-[y:R]->(c:Person), (a {age: 1})-[z:R]->(c)";
const std::string kNone = "MATCH (a:City)-[x:R]->(b:City)-[y:R]->(c:City), (a)-[z:R]->(c)";

// A query is the pattern, a space and the tail. The pattern is held by pointer to one of the
// strings above, which live as long as the program.
struct Case {
  const char* name;
  const std::string* match;
  std::string tail;  // the RETURN and what follows it
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"count", &kForward, "RETURN count(*) AS n"},
      {"counts of bound names", &kForward, "RETURN count(*) AS n, count(b) AS m, count(z)"},
      {"grouped by the first corner", &kForward, "RETURN a.age AS age, count(*) AS n"},
      {"grouped by the last corner", &kForward, "RETURN c.age AS age, count(*) AS n"},
      {"grouped by the middle, many groups", &kForward, "RETURN b.name AS name, count(*) AS n"},
      {"two keys of one corner", &kForward, "RETURN a.age AS age, a.name AS name, count(*) AS n"},
      {"a missing property", &kForward, "RETURN a.missing AS m, count(*) AS n"},
      {"the count before the key", &kForward, "RETURN count(*) AS n, a.age"},
      {"ranked", &kForward, "RETURN a.age AS age, count(*) AS n ORDER BY n DESC, age LIMIT 3"},
      {"a group limit", &kForward, "RETURN a.age AS age, count(*) AS n LIMIT 2"},
      {"closing against the path", &kAgainst, "RETURN b.age AS age, count(*) AS n"},
      {"unlabelled count", &kAgainst, "RETURN count(*) AS n"},
      {"types and a shared middle", &kMixed, "RETURN c.age AS age, count(*) AS n"},
      {"no triangles, counted", &kNone, "RETURN count(*) AS n"},
      {"no triangles, grouped", &kNone, "RETURN a.age AS age, count(*) AS n"},
      {"a WHERE on the counted corner", &kForward, "WHERE a.age = 3 RETURN count(*) AS n"},
      {"a WHERE on the key's corner", &kForward,
       "WHERE c.age > 2 AND c.name STARTS WITH 'p1' RETURN c.age AS age, count(*) AS n"},
      {"a WHERE of alternatives", &kForward,
       "WHERE b.age = 3 OR b.age IN [5, 6] RETURN b.age AS age, count(*) AS n"},
      {"a WHERE on an unlabelled corner", &kAgainst, "WHERE a.age <> 4 RETURN count(*) AS n"},
      {"a condition in the pattern", &kConditioned, "RETURN a.age AS age, count(*) AS n"},
      // Shapes left to the general path.
      {"a distinct count", &kForward, "RETURN a.age AS age, count(DISTINCT c) AS n"},
      {"keys of two corners", &kForward, "RETURN a.age AS p, c.age AS q, count(*) AS n"},
      {"a computed key", &kForward, "RETURN a.age + 1 AS k, count(*) AS n"},
      {"another aggregate", &kForward, "RETURN a.age AS age, sum(c.age) AS s, count(*) AS n"},
      {"a WHERE on two corners", &kForward, "WHERE a.age < c.age RETURN count(*) AS n"},
      {"a WHERE on another corner", &kForward,
       "WHERE b.age = 2 RETURN a.age AS age, count(*) AS n"},
  };
  return all;
}

// Puts the column names in the first line, so that results without rows still differ when their
// columns do. Rows keep the order of the result, which makes a comparison of two such lists a
// check of order too: columns age and n with cells 3 and 12 give "age;n;" and then "3 | 12".
std::vector<std::string> texts(const QueryResult& result) {
  std::vector<std::string> rows;
  std::string header;
  for (const std::string& column : result.columns) header += column + ";";
  rows.push_back(header);
  for (const auto& row : result.rows) {
    std::string line;
    for (const Value& v : row) line += (line.empty() ? "" : " | ") + format_value(v, "%Y-%m-%d");
    rows.push_back(line);
  }
  return rows;
}

// Runs each case twice on the same graph, once as written and once with the WITH put in, and needs
// no expected rows of its own: the second run supplies them.
TEST(ClosedTriangleGroups, GiveTheRowsOfTheGeneralAggregationInItsOrder) {
  const match_test::Graph fixture = match_test::triangle_graph();
  for (const Backend backend : match_test::kBackends) {
    // Declared before the graph, so that it is destroyed after it and the graph never outlives its
    // directory.
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(fixture, backend, dir);
    for (const Case& c : cases()) {
      SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + c.name);
      auto counted = execute_read(*graph, *c.match + " " + c.tail, ExecuteOptions{});
      // The WITH goes after a WHERE that opens the tail.
      std::string split = c.tail;
      // "WHERE a.age = 3 RETURN count(*) AS n" becomes "WHERE a.age = 3 WITH a, b, c, x, y, z SKIP
      // 0 RETURN count(*) AS n"; a tail that opens with RETURN gets the WITH at position 0. A tail
      // has to contain RETURN, since insert throws when find comes back with npos.
      split.insert(split.find("RETURN"), "WITH a, b, c, x, y, z SKIP 0 ");
      auto general = execute_read(*graph, *c.match + " " + split, ExecuteOptions{});
      // ASSERT leaves the test on a failed query, so the results below are not read when there is
      // only an error.
      ASSERT_TRUE(counted.has_value()) << fmt_engine_error(counted.error());
      ASSERT_TRUE(general.has_value()) << fmt_engine_error(general.error());
      // Order matters even without ORDER BY: under the plain LIMIT 2 the two runs agree only if
      // the same two groups come first in both.
      EXPECT_EQ(texts(*counted), texts(*general));
    }
  }
}

// Checks the counts against a source outside the query engine: triangles enumerated from the
// fixture's own nodes and edges. Two runs that agree with each other but are both wrong would pass
// the test above and fail here.
TEST(ClosedTriangleGroups, CountsEqualTheEdgeListsTriangles) {
  const match_test::Graph fixture = match_test::triangle_graph();
  // Corners 0, 1 and 2 stand for a, b and c, and the edges 0 to 1, 1 to 2 and 0 to 2 repeat
  // kForward. A change to that pattern has to be made here too.
  const TriangleSpec forward{{"Person", "Person", "Person"},
                             {{0, 1, true, {"R"}}, {1, 2, true, {"R"}}, {0, 2, true, {"R"}}}};
  const auto triangles = match_test::naive_triangles(fixture, forward);
  std::map<std::int64_t, std::int64_t> by_age;
  // Corner a is an index into the fixture's nodes. Two triangles whose first corners are both of
  // age 3 add 2 under key 3, even if those corners are different nodes.
  for (const auto& [a, b, c, x, y, z] : triangles) ++by_age[fixture.nodes[a].age];
  // Keeps the equalities below from holding trivially on a graph with few triangles or none.
  ASSERT_GT(triangles.size(), 10'000u);
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(fixture, backend, dir);
    auto total = execute_read(*graph, kForward + " RETURN count(*)", ExecuteOptions{});
    ASSERT_TRUE(total.has_value()) << fmt_engine_error(total.error());
    ASSERT_EQ(total->rows.size(), 1u);
    // The count is a signed 64-bit value and size() is unsigned, hence the cast.
    EXPECT_EQ(total->rows[0][0].as_int64(), static_cast<std::int64_t>(triangles.size()));
    auto grouped = execute_read(*graph, kForward + " RETURN a.age, count(*)", ExecuteOptions{});
    ASSERT_TRUE(grouped.has_value()) << fmt_engine_error(grouped.error());
    std::map<std::int64_t, std::int64_t> seen;
    // Row order is ignored here. If a group came out split over two rows, the later one would
    // overwrite the earlier and the sum would fall short of by_age.
    for (const auto& row : grouped->rows) seen[row[0].as_int64()] = row[1].as_int64();
    // Map equality covers keys as well as counts, so a missing or an extra age fails too.
    EXPECT_EQ(seen, by_age);
  }
}

// Both forms must run out of budget, and with the same message, so a caller can't tell from the
// failure which way the query was counted.
TEST(ClosedTriangleGroups, ABudgetTheTrianglesPassFailsAsTheRowsFail) {
  const match_test::Graph fixture = match_test::triangle_graph();
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(fixture, backend, dir);
    // Both budgets have to stay below the work the query needs on every backend. On a smaller
    // fixture a run could finish, and the ASSERT_FALSE lines would then fail.
    for (const std::uint64_t budget : {1'000ull, 20'000ull}) {
      SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ", budget " +
                   std::to_string(budget));
      ExecuteOptions options;
      options.max_work_units = budget;
      const std::string tail = "RETURN a.age AS age, count(*) AS n";
      auto counted = execute_read(*graph, kForward + " " + tail, options);
      auto general =
          execute_read(*graph, kForward + " WITH a, b, c, x, y, z SKIP 0 " + tail, options);
      ASSERT_FALSE(counted.has_value());
      ASSERT_FALSE(general.has_value());
      // The whole text is compared, so any detail the message carries has to agree as well.
      EXPECT_EQ(fmt_engine_error(counted.error()), fmt_engine_error(general.error()));
    }
  }
}

}  // namespace
}  // namespace closed_triangle_groups_tests
}  // namespace tarnel::engine::cypher
