/*
 * Evaluates COUNT { } expressions for a row that binds n to a node of the social graph, and
 * compares the value or error as text. The counts and the null cases run over both the memory and
 * the mapped graph, which must agree. The budget cases show that the two graphs report different
 * stages, so there the backend is part of the case.
 */
#include "engine/graph/cypher/exec/subquery/count_subquery.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/subquery/subquery_test_graph.h"

namespace tarnel::engine::cypher {
namespace count_subquery_tests {
namespace {

using subquery_test::SocialGraph;

// The row binds n alone, by node index, so other variables in the expression are free and are
// matched by the subquery. Evaluation errors become text for the comparison.
std::string count_text(const SocialGraph& g, const std::string& expression, std::uint32_t n) {
  const EvalResult result = evaluate_expression(
      g.executor(), query_test::parse_expression(expression), SocialGraph::row({{"n", n}}));
  if (!result) return "error: " + query_test::error_text(result.error());
  return debug_string(*result);
}

struct Case {
  const char* name;
  const char* expression;
  std::uint32_t n;
  const char* expected;
};

// The two-hop pairs from node 3 differ by one, 8 against 9. The extra match uses the same
// relationship for r and s, which requires a relationship from node 3 to itself. Within one MATCH
// group that reuse is forbidden; across two groups it is allowed. A WHERE that fails for one
// candidate fails the whole count.
TEST(EvaluateCountSubquery, CountsEveryExtensionOfTheRow) {
  for (const bool mapped : {false, true}) {
    const SocialGraph g(mapped);
    const std::vector<Case> cases{
        {"parallel relationships count apart", "COUNT { (n)-[:KNOWS]->() }", 0, "Int64(6)"},
        {"none is zero", "COUNT { (n)-[:KNOWS]->() }", 5, "Int64(0)"},
        {"peer conditions", "COUNT { (n)-[:KNOWS]->({name: 'Eve'}) }", 0, "Int64(2)"},
        {"a WHERE on the peer", "COUNT { (n)-[:KNOWS]->(m) WHERE m.age >= 30 }", 0, "Int64(3)"},
        {"a WHERE error fails the count", "COUNT { (n)-[:KNOWS]->(m) WHERE 1 / m.x = 0 }", 0,
         "error: Integer division by zero"},
        {"two patterns joined", "COUNT { (n)-[:KNOWS]->(m), (m)-[:KNOWS]->(o) }", 1, "Int64(2)"},
        {"one group never reuses a relationship", "COUNT { (n)-[r]->(b), (b)-[s]->(c) }", 3,
         "Int64(8)"},
        {"two groups may", "COUNT { MATCH (n)-[r]->(b) MATCH (b)-[s]->(c) }", 3, "Int64(9)"},
        {"a first pattern without matches", "COUNT { (n)-[:LIVES_IN]->(c), (c)-[s]->(o) }", 1,
         "Int64(0)"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mapped ? "mapped: " : "memory: ") + c.name);
      EXPECT_EQ(count_text(g, c.expression, c.n), c.expected);
    }
  }
}

// The limit is inclusive: six matches pass a budget of 6 and exceed one of 5. The memory graph
// reports rows of the one-hop count, the mapped graph work units of the pattern. In the join case
// the patterns share no variable, so the six matches are combined with the persons, and the
// seventh joined row is the first past the budget.
TEST(EvaluateCountSubquery, NamesTheStageThatExceedsTheBudget) {
  struct BudgetCase {
    const char* name;
    bool mapped;
    std::uint64_t budget;
    const char* expression;
    const char* expected;
  };
  const std::vector<BudgetCase> cases{
      {"the one-hop count", false, 5, "COUNT { (n)-[:KNOWS]->() }",
       "error: Query produced 6 rows while executing COUNT subquery, exceeding the "
       "max_work_units budget of 5. Add a LIMIT clause or raise max_work_units."},
      {"the matches of a pattern", true, 5, "COUNT { (n)-[:KNOWS]->() }",
       "error: Query produced 6 work units while executing COUNT subquery pattern, exceeding the "
       "max_work_units budget of 5. Add a LIMIT clause or raise max_work_units."},
      {"a count at the budget", false, 6, "COUNT { (n)-[:KNOWS]->() }", "Int64(6)"},
      {"matches at the budget", true, 6, "COUNT { (n)-[:KNOWS]->() }", "Int64(6)"},
      {"the joined rows", false, 6, "COUNT { (n)-[:KNOWS]->(m), (o:Person) }",
       "error: Query produced 7 rows while executing COUNT subquery join, exceeding the "
       "max_work_units budget of 6. Add a LIMIT clause or raise max_work_units."},
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.name);
    SocialGraph g(c.mapped);
    // Set on a graph built for this case alone, so work charged by an earlier case cannot affect
    // the outcome.
    g.executor().work_budget = std::make_shared<WorkBudget>(c.budget);
    EXPECT_EQ(count_text(g, c.expression, 0), c.expected);
  }
}

// A variable that holds null (an OPTIONAL MATCH that found nothing) matches no node: the count
// is 0 at once. A budget of one work unit shows the pattern is never matched over the graph.
TEST(EvaluateCountSubquery, ZeroAtOnceOverAVariableHoldingNull) {
  // q appears as the start, the end, under a WHERE, and in the second of two patterns. The last
  // one matters because the first pattern alone has matches from node 0, so q must be noticed
  // before that pattern is run.
  const char* const expressions[] = {
      "COUNT { MATCH (q)<-[:KNOWS]-(w:Person) }",
      "COUNT { (n)-[:KNOWS]->(q) }",
      "COUNT { MATCH (q)-[:KNOWS]->(w) WHERE w.age > 0 }",
      "COUNT { (n)-[:KNOWS]->(m), (m)-[:KNOWS]->(q) }",
  };
  for (const bool mapped : {false, true}) {
    SocialGraph g(mapped);
    // One budget serves the four expressions of a backend.
    g.executor().work_budget = std::make_shared<WorkBudget>(1);
    ResultRow row = SocialGraph::row({{"n", 0}});
    // A null variable is stored among the projected values, not as a node binding. The subquery
    // must look there too, or q would pass for an unbound name that may match any node.
    bindings_insert_value(row.projected, "q", Value::null());
    for (const char* expression : expressions) {
      SCOPED_TRACE(std::string(mapped ? "mapped: " : "memory: ") + expression);
      const EvalResult result =
          evaluate_expression(g.executor(), query_test::parse_expression(expression), row);
      ASSERT_TRUE(result.has_value()) << query_test::error_text(result.error());
      EXPECT_EQ(debug_string(*result), "Int64(0)");
    }
  }
}

}  // namespace
}  // namespace count_subquery_tests
}  // namespace tarnel::engine::cypher
