/*
 * Checks the optimizer rewrites that move work across a WITH clause, first as changes to the plan
 * and then as unchanged query results. The table tests run one named pass and compare its plan
 * with the parse of a second query text, so each expected plan is itself written as Cypher.
 * RewriteTailClauses skips the pass and calls the alias substitution directly with a hand-made
 * map. The last test executes whole queries with a pass enabled and then disabled. Apart from one
 * case that needs a mapped backend, the tests that need a graph share the same four-person one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/cypher/optimizer/with_boundary/with_alias_map.h"
#include "tests/engine/graph/cypher/optimizer/pass_runner.h"
#include "tests/engine/graph/cypher/optimizer/planner_graph.h"

namespace tarnel::engine::cypher {
namespace with_boundary_passes_tests {
namespace {

using testing::parsed_plan;
using testing::plan_after_row;

// Person nodes with name, age and score; a Person KNOWS another.
std::shared_ptr<DirGraph> people_graph() {
  fixtures::ContainerDescription g;
  const std::vector<std::pair<const char*, int>> people = {
      {"Ann", 41}, {"Bob", 35}, {"Cy", 29}, {"Di", 52}};
  // The loop index becomes the node id, and the edges below refer to people by that number, so
  // reordering the list changes who knows whom. The scores i * 7 % 5 come out as 0, 2, 4, 1 for
  // ids 0 to 3: all different, and in neither id nor age order.
  for (std::size_t i = 0; i < people.size(); ++i) {
    testing::add_node(g, "Person", static_cast<std::int64_t>(i),
                      {{"name", Value::string(people[i].first)},
                       {"age", Value::int64(people[i].second)},
                       {"score", Value::int64(static_cast<std::int64_t>(i * 7 % 5))}});
  }
  // The outgoing edge counts are 2 for Ann, 1 for Bob and 0 for Cy and Di, so a COUNT subquery
  // over (n)-->() has both zero and non-zero answers to get right.
  testing::add_edge(g, 0, 1, "KNOWS");
  testing::add_edge(g, 1, 2, "KNOWS");
  testing::add_edge(g, 0, 3, "KNOWS");
  return testing::open_container(g);
}

// Built on the first call and kept for the rest of the process, so the returned reference stays
// valid. The tests share this one graph and take it as const.
const DirGraph& people() {
  static const auto graph = people_graph();
  return *graph;
}

// One row of a rewrite table. Both texts are parsed, so the comparison is between plans and not
// between spellings.
struct Rewrite {
  const char* name;
  const char* query;
  const char* expected;  // the same query when the pass leaves it alone
};

// Runs only the pass called `row` on each query. The expected text is parsed but not optimized, so
// it must already have the exact clause order the pass leaves behind.
void expect_rewrites(std::string_view row, const std::vector<Rewrite>& cases,
                     const DirGraph& graph) {
  for (const Rewrite& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plan_after_row(row, c.query, graph), parsed_plan(c.expected));
  }
}

// The filter may move only if its names mean the same before the WITH as after it. `WITH n AS n`
// qualifies, while `WITH n.name AS n` does not, because n would then be the node and no longer its
// name. Aggregation, DISTINCT and OPTIONAL MATCH also keep the filter in place. In the last case
// the first two filters move, but the third reads n, which `WITH m` has already dropped, so it
// stays.
TEST(HoistWithWhere, MovesAFilterOnPassedThroughVariablesInFrontOfTheWith) {
  expect_rewrites(
      "hoist_with_where",
      {
          {"pass-through variable", "MATCH (n) WITH n WHERE n.age > 30 RETURN n",
           "MATCH (n) WHERE n.age > 30 WITH n RETURN n"},
          {"star item", "MATCH (n) WITH * WHERE n.age > 30 RETURN n",
           "MATCH (n) WHERE n.age > 30 WITH * RETURN n"},
          {"two hoists in one query",
           "MATCH (n) WITH n WHERE n.age > 30 MATCH (m) WITH n, m WHERE m.age < n.age RETURN m",
           "MATCH (n) WHERE n.age > 30 WITH n MATCH (m) WHERE m.age < n.age WITH n, m RETURN m"},
          {"optional match", "OPTIONAL MATCH (n) WITH n WHERE n.age > 30 RETURN n",
           "OPTIONAL MATCH (n) WITH n WHERE n.age > 30 RETURN n"},
          {"a projected name", "MATCH (n) WITH n.age AS a WHERE a > 30 RETURN a",
           "MATCH (n) WITH n.age AS a WHERE a > 30 RETURN a"},
          {"aggregating with", "MATCH (n) WITH n, count(*) AS c WHERE c > 1 RETURN n",
           "MATCH (n) WITH n, count(*) AS c WHERE c > 1 RETURN n"},
          {"distinct", "MATCH (n) WITH DISTINCT n WHERE n.age > 30 RETURN n",
           "MATCH (n) WITH DISTINCT n WHERE n.age > 30 RETURN n"},
          {"a variable the with drops", "MATCH (n)-->(m) WITH n WHERE m.age > 30 RETURN n",
           "MATCH (n)-->(m) WITH n WHERE m.age > 30 RETURN n"},
          {"an item giving the name another value",
           "MATCH (n) WITH n.name AS n WHERE n = 'Ann' RETURN n",
           "MATCH (n) WITH n.name AS n WHERE n = 'Ann' RETURN n"},
          {"the same under a star", "MATCH (n) WITH *, n.name AS n WHERE n = 'Ann' RETURN n",
           "MATCH (n) WITH *, n.name AS n WHERE n = 'Ann' RETURN n"},
          {"an alias of the variable itself", "MATCH (n) WITH n AS n WHERE n.age > 30 RETURN n",
           "MATCH (n) WHERE n.age > 30 WITH n AS n RETURN n"},
          {"a variable an earlier with dropped",
           "MATCH (n) WITH n WHERE n.age > 30 MATCH (m) WITH m WHERE m.age < 40 MATCH (k) WITH k "
           "WHERE n.age > 1 RETURN k",
           "MATCH (n) WHERE n.age > 30 WITH n MATCH (m) WHERE m.age < 40 WITH m MATCH (k) WITH k "
           "WHERE n.age > 1 RETURN k"},
      },
      people());
}

// Folding replaces each alias by its expression and removes the WITH, while the column names must
// survive: `RETURN m.name` becomes `n.name AS` followed by the old name in backticks. Ordinary
// calls and CASE are left alone, but a vector_score call and a simple COUNT subquery are carried
// over. Only the first WITH is considered, so one that cannot be folded also blocks a foldable one
// after it.
TEST(FoldAliasingWith, InlinesARenamingWithIntoTheReturn) {
  expect_rewrites(
      "fold_aliasing_with",
      {
          {"property alias with tail",
           "MATCH (n) WITH n.name AS name RETURN name ORDER BY name LIMIT 5",
           "MATCH (n) RETURN n.name AS name ORDER BY n.name LIMIT 5"},
          {"variable alias read through a property", "MATCH (n) WITH n AS m RETURN m.name",
           "MATCH (n) RETURN n.name AS `m.name`"},
          {"property read on a computed alias", "MATCH (n) WITH n.x AS m RETURN m.name",
           "MATCH (n) WITH n.x AS m RETURN m.name"},
          {"pure pass-through", "MATCH (n) WITH n RETURN n", "MATCH (n) WITH n RETURN n"},
          {"an alias shadowing a bound name", "MATCH (n) WITH n.name AS n RETURN n",
           "MATCH (n) WITH n.name AS n RETURN n"},
          {"a call that is not a score", "MATCH (n) WITH size(n.name) AS s RETURN s",
           "MATCH (n) WITH size(n.name) AS s RETURN s"},
          {"a score call", "MATCH (n) WITH vector_score(n, 'e', $q) AS s RETURN s",
           "MATCH (n) RETURN vector_score(n, 'e', $q) AS s"},
          {"a case", "MATCH (n) WITH CASE WHEN n.age > 3 THEN 1 END AS s RETURN s",
           "MATCH (n) WITH CASE WHEN n.age > 3 THEN 1 END AS s RETURN s"},
          {"count subquery", "MATCH (n) WITH n, COUNT { (n)-->() } AS c RETURN n.name, c",
           "MATCH (n) RETURN n.name AS `n.name`, COUNT { (n)-->() } AS c"},
          {"count subquery with a where",
           "MATCH (n) WITH n, COUNT { (n)-->(m) WHERE m.age > 3 } AS c RETURN c",
           "MATCH (n) WITH n, COUNT { (n)-->(m) WHERE m.age > 3 } AS c RETURN c"},
          {"a later clean with is not tried",
           "MATCH (n) WITH n.x AS m MATCH (k) WITH k.name AS name RETURN name",
           "MATCH (n) WITH n.x AS m MATCH (k) WITH k.name AS name RETURN name"},
          {"an aggregating return", "MATCH (n) WITH n.age AS a RETURN a, count(*) AS c",
           "MATCH (n) RETURN n.age AS a, count(*) AS c"},
          {"a star return", "MATCH (n) WITH n.age AS a RETURN *",
           "MATCH (n) WITH n.age AS a RETURN *"},
          {"a return alias naming a hidden variable", "MATCH (n) WITH n.name AS x RETURN x AS n",
           "MATCH (n) WITH n.name AS x RETURN x AS n"},
      },
      people());
}

TEST(FoldAliasingWith, LeavesCountSubqueriesInPlaceOnTheMappedBackend) {
  DirGraph mapped = new_graph();
  // An empty mapped graph is enough here, since the plan is only rewritten and never executed; the
  // backend alone decides the outcome.
  mapped.backend = GraphBackend::mapped(MappedGraph{});
  const char* query = "MATCH (n) WITH n, COUNT { (n)-->() } AS c RETURN n.name, c";
  EXPECT_EQ(plan_after_row("fold_aliasing_with", query, mapped), parsed_plan(query));
  EXPECT_FALSE(with_folding_allows_count(mapped));
  EXPECT_TRUE(with_folding_allows_count(people()));
}

TEST(RewriteTailClauses, RefusesWhatItCannotRewriteExactly) {
  // m stands for a plain variable and s for a property read. The difference matters below: m.name
  // can become n.name, while s.x has no such form.
  const WithAliasMap map = {{"m", Expression(Expression::Variable{"n"})},
                            {"s", Expression(Expression::PropertyAccess{"n", "score"})}};
  // Parses a full query, because the tail needs its aliases introduced, then copies what follows
  // the first two clauses, MATCH and WITH. The copies outlive the local query.
  const auto tail = [](const char* text) {
    CypherQuery q =
        testing::parse_query(std::string("MATCH (n) WITH n AS m, n.score AS s ") + text);
    return std::vector<Clause>(q.clauses.begin() + 2, q.clauses.end());
  };
  const auto rewritten =
      rewrite_tail_clauses(tail("RETURN m.name, s ORDER BY s SKIP 1 LIMIT 2"), map);
  ASSERT_TRUE(rewritten.has_value());
  EXPECT_EQ(render_clauses(*rewritten),
            render_clauses(tail("RETURN n.name AS `m.name`, n.score AS s ORDER BY n.score SKIP 1 "
                                "LIMIT 2")));
  // The HAVING is attached by hand to an otherwise rewritable RETURN. Its predicate mentions
  // neither m nor s, so the refusal comes from the clause being present and not from an alias
  // inside it.
  std::vector<Clause> with_having = tail("RETURN s");
  with_having.front().as<Clause::Return>()->clause.having =
      testing::first_where("MATCH (n) WHERE n.x = 1 RETURN n");
  EXPECT_FALSE(rewrite_tail_clauses(with_having, map).has_value());
  // The refusals that follow are a property read on a property, an alias inside arithmetic, an
  // alias inside a list comprehension, and a tail with another WITH.
  EXPECT_FALSE(rewrite_tail_clauses(tail("RETURN s.x"), map).has_value());
  EXPECT_FALSE(rewrite_tail_clauses(tail("RETURN s + 1 AS s"), map).has_value());
  EXPECT_FALSE(rewrite_tail_clauses(tail("RETURN [x IN [1] | s] AS l"), map).has_value());
  EXPECT_FALSE(rewrite_tail_clauses(tail("WITH s RETURN s"), map).has_value());
}

// Here the WITH carries the sort or paging itself, and the RETURN has to end up in front of it.
// Sort keys are rewritten too, from s to n.score. A DISTINCT or aggregating RETURN stays put,
// because limiting to 3 rows before it is not the same as limiting its output. ORDER BY, SKIP and
// LIMIT are clauses of their own, so a RETURN followed by LIMIT is not the last clause.
TEST(HoistTerminalReturnOverWithTopK, MovesTheFinalReturnAboveTheSortAndPaging) {
  expect_rewrites(
      "hoist_terminal_return_over_with_top_k",
      {
          {"order and limit", "MATCH (n) WITH n.score AS s ORDER BY s DESC LIMIT 10 RETURN s",
           "MATCH (n) RETURN n.score AS s ORDER BY n.score DESC LIMIT 10"},
          {"skip only", "MATCH (n) WITH n AS m SKIP 1 RETURN m.name",
           "MATCH (n) RETURN n.name AS `m.name` SKIP 1"},
          {"no sort or paging", "MATCH (n) WITH n.score AS s RETURN s",
           "MATCH (n) WITH n.score AS s RETURN s"},
          {"distinct return", "MATCH (n) WITH n.score AS s LIMIT 3 RETURN DISTINCT s",
           "MATCH (n) WITH n.score AS s LIMIT 3 RETURN DISTINCT s"},
          {"aggregating return", "MATCH (n) WITH n.score AS s LIMIT 3 RETURN count(s) AS c",
           "MATCH (n) WITH n.score AS s LIMIT 3 RETURN count(s) AS c"},
          {"return not last", "MATCH (n) WITH n.score AS s LIMIT 3 RETURN s LIMIT 2",
           "MATCH (n) WITH n.score AS s LIMIT 3 RETURN s LIMIT 2"},
          {"a match after the paging", "MATCH (n) WITH n AS m LIMIT 3 MATCH (m)-->(k) RETURN k",
           "MATCH (n) WITH n AS m LIMIT 3 MATCH (m)-->(k) RETURN k"},
      },
      people());
}

TEST(WithBoundaryPasses, RunThroughTheReadEntryWithoutChangingResults) {
  struct Case {
    const char* query;
    const char* pass;
  };
  const std::vector<Case> cases = {
      {"MATCH (n) WITH n WHERE n.age > 30 RETURN n.name ORDER BY n.name", "hoist_with_where"},
      {"MATCH (n) WITH n AS m RETURN m.name ORDER BY m.name", "fold_aliasing_with"},
      {"MATCH (n) WITH n.name AS name RETURN name ORDER BY name DESC LIMIT 2",
       "fold_aliasing_with"},
      {"MATCH (n) WITH n, COUNT { (n)-->() } AS c RETURN n.name, c ORDER BY n.name",
       "fold_aliasing_with"},
      {"MATCH (n) WITH n.age AS a ORDER BY a DESC LIMIT 2 RETURN a",
       "hoist_terminal_return_over_with_top_k"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    // Without this check the comparison below would prove nothing for a query the pass never
    // touches.
    EXPECT_TRUE(testing::pass_changed(people(), c.query, c.pass));
    const auto rows = testing::result_rows(people(), c.query);
    // Two empty results would compare equal, so each query has to return rows.
    EXPECT_FALSE(rows.empty());
    // The second run disables just the pass under test. The queries order their rows, which makes
    // a direct comparison meaningful; the last one, for example, gives ages 52 and 41 both ways.
    EXPECT_EQ(rows, testing::result_rows(people(), c.query, NameSet{c.pass}));
  }
}

}  // namespace
}  // namespace with_boundary_passes_tests
}  // namespace tarnel::engine::cypher
