/*
 * Evaluates EXISTS { } conditions for a row that binds n and compares the three-valued answer or
 * the error. Patterns of one hop without a relationship variable are tested apart from those that
 * name a relationship or join patterns, because errors in WHERE are treated differently on the two
 * paths. The last test covers variables holding null, on both the memory and the mapped graph.
 */
#include "engine/graph/cypher/exec/subquery/exists_subquery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "tests/engine/graph/cypher/exec/subquery/subquery_test_graph.h"

namespace tarnel::engine::cypher {
namespace exists_subquery_tests {
namespace {

using subquery_test::SocialGraph;

// "True", "False", "Unknown" or "error: " and the message, for a row binding n.
std::string holds(const SocialGraph& g, const std::string& condition, std::uint32_t n) {
  // Uses evaluate_predicate rather than evaluate_expression, so the answer is a TriBool and
  // Unknown can be told apart from False.
  const auto result = evaluate_predicate(g.executor(), query_test::parse_condition(condition),
                                         SocialGraph::row({{"n", n}}));
  if (!result) return "error: " + query_test::error_text(result.error());
  switch (*result) {
    case TriBool::True:
      return "True";
    case TriBool::False:
      return "False";
    default:
      return "Unknown";
  }
}

// A condition, the node index bound to n, and the expected answer. An expected text that begins
// with "error: " is matched as a prefix, any other one exactly.
struct Case {
  const char* name;
  const char* condition;
  std::uint32_t n;
  const char* expected;
};

void expect_all(const SocialGraph& g, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string actual = holds(g, c.condition, c.n);
    // Error texts are compared by their beginning: a pattern error names the engine's reason.
    if (std::string_view(c.expected).starts_with("error: ")) {
      // Streams the full actual text, since EXPECT_TRUE by itself would report no more than a
      // false condition.
      EXPECT_TRUE(actual.starts_with(c.expected)) << actual;
    } else {
      EXPECT_EQ(actual, c.expected);
    }
  }
}

// Node 5 has no outgoing KNOWS, so EXISTS is False there and its negation True, never Unknown. n
// may stand at either end of the hop or on an undirected one. In the last case a WHERE that
// divides by zero is an error for the whole condition.
TEST(EvaluateExists, AnswersTrueOrFalseOnTheSingleHopPath) {
  const SocialGraph g;
  expect_all(
      g, {
             {"no match is false", "EXISTS { (n)-[:KNOWS]->(m) }", 5, "False"},
             {"not of no match", "NOT EXISTS { (n)-[:KNOWS]->(m) }", 5, "True"},
             {"a match", "EXISTS { (n)-[:KNOWS]->(m) }", 0, "True"},
             {"peer conditions", "EXISTS { (n)-[:KNOWS]->(:Person {name: 'Dee'}) }", 1, "True"},
             {"peer label", "EXISTS { (n)-->(:City) }", 1, "False"},
             {"anchored at the end", "EXISTS { (:Person {name: 'Bob'})-[:KNOWS]->(n) }", 3, "True"},
             {"without direction", "EXISTS { (n)-[:KNOWS]-({name: 'Ada'}) }", 3, "True"},
             {"a qualifying neighbour", "EXISTS { (n)-->(m) WHERE m.age > 30 }", 1, "True"},
             {"no qualifying neighbour", "EXISTS { (n)-->(m) WHERE m.age > 50 }", 0, "False"},
             {"a failing WHERE ends the walk", "EXISTS { (n)-->(m) WHERE 1 / m.x = 0 }", 0,
              "error: Integer division by zero"},
         });
}

// These cases name the relationship or join two patterns. The joined ones share m, so both
// patterns must hold for the same node. With r = s required, node 3 can match just through a
// relationship to itself: one group forbids using it twice, giving False, while two MATCH groups
// allow it, giving True.
TEST(EvaluateExists, JoinsPatternsOnTheGeneralPath) {
  const SocialGraph g;
  expect_all(g, {
                    {"no match is false", "EXISTS { (n)-[r:KNOWS]->(m) }", 5, "False"},
                    {"two patterns joined", "EXISTS { (n)-[:KNOWS]->(m), (m)-[:KNOWS]->(:City) }",
                     1, "False"},
                    {"two patterns joined on m",
                     "EXISTS { (n)-[:KNOWS]->(m), (m)-[:LIVES_IN]->(c) }", 3, "True"},
                    {"one group never reuses a relationship",
                     "EXISTS { (n)-[r]->(b), (b)-[s]->(c) WHERE r = s }", 3, "False"},
                    {"two groups may",
                     "EXISTS { MATCH (n)-[r]->(b) MATCH (b)-[s]->(c) WHERE r = s }", 3, "True"},
                });
}

// The first case has the same WHERE and start node as the failing one on the single-hop path, but
// here the answer is True: a candidate whose division fails is skipped and another one satisfies
// the test. A bad regular expression or a missing parameter does not depend on the candidate's
// data, so it fails the query, even under NOT.
TEST(EvaluateExists, SkipsRowDataErrorsButNotInputErrorsOnTheGeneralPath) {
  const SocialGraph g;
  expect_all(
      g, {
             {"division by zero skips the candidate", "EXISTS { (n)-[r]->(m) WHERE 1 / m.x = 0 }",
              0, "True"},
             {"invalid pattern fails the query", "EXISTS { (n)-[r]->(m) WHERE m.name =~ '[' }", 0,
              "error: Invalid regular expression "},
             {"missing parameter fails the query",
              "NOT EXISTS { (n)-[r]->(m) WHERE m.name = $missing }", 0,
              "error: Missing parameter: $missing"},
         });
}

// A variable that holds null (an OPTIONAL MATCH that found nothing) matches no node: the answer
// is False at once. A budget of one work unit shows the pattern is never matched over the graph;
// matching it would pass the budget, or find the edges into n for an unbound q.
TEST(EvaluateExists, FalseAtOnceOverAVariableHoldingNull) {
  // Needs neither a node index nor an expected value: the cases share one row with n at node 0,
  // and the answer is False throughout.
  struct NullCase {
    const char* name;
    const char* condition;
  };
  // The null sits at either end of a hop, under a WHERE, on the relationship itself, or in the
  // second pattern. In that last case the first pattern could match from node 0, so the null must
  // be found before any matching begins.
  const NullCase cases[] = {
      {"the null end alone", "EXISTS { (q)<-[:KNOWS]-(w) }"},
      {"a hop from a bound node to the null one", "EXISTS { (n)<-[:KNOWS]-(q) }"},
      {"with a WHERE", "EXISTS { MATCH (q)-[:KNOWS]->(w) WHERE w.age > 0 }"},
      {"a null relationship", "EXISTS { (n)-[r]->(w) }"},
      {"the second of two patterns", "EXISTS { (n)-[:KNOWS]->(m), (m)-[:KNOWS]->(q) }"},
  };
  for (const bool mapped : {false, true}) {
    SocialGraph g(mapped);
    // Shared by the five cases of a backend, whose graph is also built once.
    g.executor().work_budget = std::make_shared<WorkBudget>(1);
    ResultRow row = SocialGraph::row({{"n", 0}});
    bindings_insert_value(row.projected, "q", Value::null());
    // r is null in the same row as q. Just the relationship case names it; a null relationship
    // must rule out a match as a null node does, although n there is bound to a real node.
    bindings_insert_value(row.projected, "r", Value::null());
    for (const NullCase& c : cases) {
      SCOPED_TRACE(std::string(mapped ? "mapped: " : "memory: ") + c.name);
      const auto result =
          evaluate_predicate(g.executor(), query_test::parse_condition(c.condition), row);
      ASSERT_TRUE(result.has_value()) << query_test::error_text(result.error());
      // The answer must be False and not Unknown: the null takes part in matching, not in a
      // comparison, so it does not make the condition undecided.
      EXPECT_EQ(*result, TriBool::False);
    }
  }
}

}  // namespace
}  // namespace exists_subquery_tests
}  // namespace tarnel::engine::cypher
