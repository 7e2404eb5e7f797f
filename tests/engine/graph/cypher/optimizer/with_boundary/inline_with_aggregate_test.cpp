// A computing WITH before an aggregating RETURN is written into the RETURN only when the answer
// stays the same, errors included; the fused scan then answers the query with the unfused rows.

#include "engine/graph/cypher/optimizer/with_boundary/inline_with_aggregate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/cypher/ast/render.h"
#include "tests/engine/graph/cypher/optimizer/pass_runner.h"
#include "tests/engine/graph/cypher/optimizer/planner_graph.h"

namespace tarnel::engine::cypher {
namespace inline_with_aggregate_tests {
namespace {

// The RETURN the WITH at clause 1 and the RETURN after it become, rendered; "none" when refused.
std::string inlined(const std::string& text) {
  const CypherQuery q = testing::parse_query(text);
  const auto out = inline_with_into_aggregate(q.clauses, 1);
  return out ? render_clauses({*out}) : std::string("none");
}

// The clause at `index` of the parsed query, rendered.
std::string clause_of(const std::string& text, std::size_t index) {
  const CypherQuery q = testing::parse_query(text);
  return render_clauses({q.clauses.at(index)});
}

TEST(InlineWithIntoAggregate, WritesTheWithValuesIntoTheReturn) {
  struct Case {
    const char* query;
    const char* expected;  // a MATCH ... RETURN whose clause 1 is the expected RETURN
  };
  const Case cases[] = {
      {"MATCH (n) WITH CASE WHEN n.age < 35 THEN 0 ELSE 1 END AS band, n.name AS name RETURN "
       "band, count(DISTINCT name) AS names, count(*) AS c ORDER BY band",
       "MATCH (n) RETURN CASE WHEN n.age < 35 THEN 0 ELSE 1 END AS band, count(DISTINCT n.name) "
       "AS names, count(*) AS c"},
      {"MATCH (n) WITH n.age AS a, n.name AS m RETURN m, sum(a)",
       "MATCH (n) RETURN n.name AS m, sum(n.age) AS `sum(a)`"},
      {"MATCH (n) WITH n, n.age AS a RETURN a, count(n) AS c",
       "MATCH (n) RETURN n.age AS a, count(n) AS c"},
      {"MATCH (n) WITH split(n.name, 'n')[0] AS s RETURN s, count(*) AS c LIMIT 2",
       "MATCH (n) RETURN split(n.name, 'n')[0] AS s, count(*) AS c"},
      {"MATCH (n) WITH CASE n.age WHEN 35 THEN 'b' END AS k, n.age * 2 AS d RETURN k, max(d) AS "
       "m ORDER BY m DESC, k SKIP 1",
       "MATCH (n) RETURN CASE n.age WHEN 35 THEN 'b' END AS k, max(n.age * 2) AS m"},
      // The ORDER BY names the grouping key by its expression: it is bound to the column.
      {"MATCH (n) WITH n.age AS a, n.name AS m RETURN m AS x, count(a) AS c ORDER BY m",
       "MATCH (n) RETURN n.name AS x, count(n.age) AS c"},
      {"MATCH (n) WITH n.age AS a, n.name AS m RETURN m AS x, count(a) AS c ORDER BY toUpper(m)",
       "MATCH (n) RETURN n.name AS x, count(n.age) AS c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(inlined(c.query), clause_of(c.expected, 1));
  }
}

TEST(InlineWithIntoAggregate, RefusesWhatCouldChangeTheAnswer) {
  const char* const refused[] = {
      "MATCH (n) WITH n.age AS a WHERE a > 3 RETURN a, count(*)",
      "MATCH (n) WITH DISTINCT n.age AS a RETURN a, count(*)",
      "MATCH (n) WITH n.age AS a ORDER BY a RETURN a, count(*)",
      "MATCH (n) WITH n.age AS a LIMIT 2 RETURN a, count(*)",
      "MATCH (n) WITH n.age + 1 AS a RETURN a",
      "MATCH (n) WITH n.age AS a, count(*) AS c RETURN a, sum(c)",
      "MATCH (n) WITH *, n.age AS a RETURN a, count(*)",
      // A value nobody reads would no longer be computed (nor fail).
      "MATCH (n) WITH n.age AS a, n.name AS m RETURN m, count(*)",
      // Read twice, or only inside a larger expression.
      "MATCH (n) WITH n.age AS a RETURN a, sum(a)",
      "MATCH (n) WITH n.age AS a RETURN a + 1 AS b, count(*)",
      "MATCH (n) WITH n.age AS a RETURN count(CASE WHEN a > 1 THEN a END)",
      // Two values that may fail: the first error could come from the other one.
      "MATCH (n) WITH n.age + 1 AS a, n.age * 2 AS b RETURN a, sum(b)",
      "MATCH (n) WITH rand() AS r, n.name AS m RETURN m, sum(r)",
      // Names: shadowing, a name the WITH drops, a column named like a dropped variable.
      "MATCH (n) WITH n.name AS n RETURN n, count(*)",
      "MATCH (n) WITH n.age AS a RETURN a, count(n)",
      "MATCH (n) WITH n.age AS a RETURN a AS n, count(*)",
      "MATCH (n) WITH n.age AS a, n.name AS m RETURN m AS x, count(a) AS c SKIP 1 "
      "ORDER BY toUpper(m)",
      "MATCH (n) WITH n.age AS a, n.name AS m RETURN m AS a, count(a) AS c ORDER BY a",
      "MATCH (n) WITH n.age AS a RETURN a, count(*) AS c HAVING c > 1",
      // Forms that are not moved.
      "MATCH (n) WITH [x IN split(n.name, 'n') | x] AS l RETURN l, count(*)",
      "MATCH (n) WITH COUNT { (n)-->() } AS d RETURN d, count(*)",
      "MATCH (n) WITH n.age AS a RETURN a, count(*) UNION RETURN 1 AS a, 2 AS `count(*)`",
  };
  for (const char* query : refused) {
    SCOPED_TRACE(query);
    EXPECT_EQ(inlined(query), "none");
  }
}

// People with ages of several kinds, missing names and ages, and a City without either.
std::shared_ptr<DirGraph> people_graph() {
  fixtures::ContainerDescription g;
  testing::add_node(g, "Person", 0, {{"name", Value::string("Ann")}, {"age", Value::int64(41)}});
  testing::add_node(g, "Person", 1, {{"name", Value::string("Bob")}, {"age", Value::int64(35)}});
  testing::add_node(g, "Person", 2, {{"name", Value::string("Ann")}, {"age", Value::float64(29)}});
  testing::add_node(g, "Person", 3, {{"age", Value::string("52")}});
  testing::add_node(g, "Person", 4, {{"name", Value::int64(7)}});
  testing::add_node(g, "Person", 5, {{"name", Value::string("Cy-x")}, {"age", Value::int64(35)}});
  testing::add_node(g, "City", 6, {});
  return testing::open_container(g);
}

TEST(InlineWithIntoAggregate, TheFusedScanAnswersWithTheUnfusedRows) {
  const auto graph = people_graph();
  const std::vector<std::string> queries = {
      "MATCH (n:Person) WITH CASE WHEN n.age < 35 THEN 0 WHEN n.age < 40 THEN 1 ELSE 2 END AS "
      "band, n.name AS name RETURN band, count(DISTINCT name) AS names, count(*) AS c ORDER BY "
      "band",
      "MATCH (n) WITH n.name AS name, n.age AS age RETURN name, min(age) AS lo, max(age) AS hi, "
      "avg(age) AS mean ORDER BY name",
      "MATCH (n:Person) WITH split(n.name, '-')[0] AS s RETURN s, count(*) AS c ORDER BY c DESC, "
      "s LIMIT 2",
      "MATCH (n:City) WITH n.age AS a, n.name AS m RETURN m, count(DISTINCT a) AS d",
      "MATCH (n:Nobody) WITH n.age AS a RETURN count(DISTINCT a) AS d",
  };
  for (const std::string& query : queries) {
    SCOPED_TRACE(query);
    EXPECT_TRUE(testing::pass_changed(*graph, query, "fuse_node_scan_aggregate"));
    const NameSet skip{"fuse_node_scan_aggregate"};
    const auto expected = testing::result_rows(*graph, query, skip);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(testing::result_rows(*graph, query), expected);
  }
  // A failing value fails the same way through either plan.
  const char* const failing =
      "MATCH (n:Person) WITH n.name AS name, n.age / 0 AS q RETURN name, sum(q) AS s";
  EXPECT_TRUE(testing::pass_changed(*graph, failing, "fuse_node_scan_aggregate"));
  ExecuteOptions options;
  auto fused = execute_read(*graph, failing, options);
  const NameSet skip{"fuse_node_scan_aggregate"};
  options.disabled_passes = &skip;
  auto unfused = execute_read(*graph, failing, options);
  ASSERT_FALSE(unfused.has_value());
  ASSERT_FALSE(fused.has_value());
  EXPECT_EQ(fmt_engine_error(fused.error()), fmt_engine_error(unfused.error()));
}

}  // namespace
}  // namespace inline_with_aggregate_tests
}  // namespace tarnel::engine::cypher
