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
      EXPECT_TRUE(actual.starts_with(c.expected)) << actual;
    } else {
      EXPECT_EQ(actual, c.expected);
    }
  }
}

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

}  // namespace
}  // namespace exists_subquery_tests
}  // namespace tarnel::engine::cypher
