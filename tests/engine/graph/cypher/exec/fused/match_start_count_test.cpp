/*
 * Checks count_match_start, which either answers a whole MATCH ... RETURN count(*) query with one
 * row or declines it. Each query is parsed, its clauses and WHERE predicate are handed to the
 * count, and the answer is flattened into a string that tells a declined query, an error and a
 * result row apart. The tests share one small graph; expect_outcomes builds it anew for each
 * backend and sets the work budget before the queries run.
 */
#include "engine/graph/cypher/exec/fused/match_start_count.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/match/match_test_support.h"

namespace tarnel::engine::cypher {
namespace match_start_count_tests {
namespace {

using match_clause_test::MatchFixture;
using match_test::Backend;

// Persons 0, 1, 2 and city 3. KNOWS: 0 -> 1 twice (parallel), 1 -> 0, 1 -> 2, 2 -> 2 (a self-loop);
// LIKES: 0 -> 1, 2 -> 1, 2 -> 3.
match_test::Graph small() {
  // Edges name their ends by position in `nodes`, so the persons have to be pushed before the city
  // for it to be node 3.
  match_test::Graph g;
  for (std::uint32_t i = 0; i < 3; ++i) {
    g.nodes.push_back({"Person", "p" + std::to_string(i), static_cast<std::int64_t>(i)});
  }
  g.nodes.push_back({"City", "c3", 0});
  // The repeated 0 -> 1 gives two edges, and a pattern matches once for each of them.
  for (const auto& [s, t] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {0, 1}, {0, 1}, {1, 0}, {1, 2}, {2, 2}}) {
    g.edges.push_back({s, t, "KNOWS", {}});
  }
  for (const auto& [s, t] :
       std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}, {2, 1}, {2, 3}}) {
    g.edges.push_back({s, t, "LIKES", {}});
  }
  return g;
}

// "general" when the query is left to the general path, else the one row the count gives (or the
// error it fails with).
std::string outcome(CypherExecutor& executor, const std::string& text) {
  auto query = tokenize_and_parse(text);
  EXPECT_TRUE(query.has_value()) << text;
  if (!query) return "unparsed";
  const std::vector<Clause>& clauses = query->clauses;
  // Points into `query`, which has to outlive the call below. It stays null unless a WHERE
  // directly follows the first clause.
  const Predicate* where = nullptr;
  if (clauses.size() > 1) {
    if (const auto* w = clauses[1].as<Clause::Where>()) where = &w->clause.predicate;
  }
  auto counted = count_match_start(executor, clauses, where);
  // The result has two layers: the outer one is empty when the query is declined, the inner one
  // holds either the error or the rows.
  if (!counted) return "general";
  if (!*counted) return "error: " + match_clause_test::error_text(counted->error());
  if ((*counted)->rows.size() != 1) return "rows: " + std::to_string((*counted)->rows.size());
  return match_clause_test::row_text((*counted)->rows.front());
}

struct Case {
  const char* name;
  std::string query;
  std::string expected;
};

void expect_outcomes(const std::vector<Case>& cases, std::optional<std::uint64_t> budget) {
  for (const Backend backend : match_test::kBackends) {
    MatchFixture fixture(small(), backend);
    fixture.set_budget(budget);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + c.name);
      EXPECT_EQ(outcome(fixture.executor(), c.query), c.expected);
    }
  }
}

TEST(CountMatchStart, CountsTheMatchesThatPassTheEdgeTests) {
  const std::string knows = "MATCH (a)-[:KNOWS]->(b) WHERE ";
  // The two-hop case counts 1 -> 0 -> 1, 1 -> 2 -> 1, 1 -> 2 -> 3, 2 -> 2 -> 1 and 2 -> 2 -> 3; in
  // none of them does a KNOWS c, so the result is 5.
  const std::string count = " RETURN count(*) AS n";
  // Of the five KNOWS edges, NOT EXISTS LIKES drops both 0 -> 1 and leaves 3; EXISTS back drops
  // only 1 -> 2 and leaves 4. Undirected, the three edges between 0 and 1 match with a = 0, and 1
  // -> 2 read backwards gives a = 2, b = 1, again 4. The cycle gives 0-1-0 twice and 1-0-1 twice;
  // the self-loop 2 -> 2 cannot serve as both hops, because a match uses an edge only once.
  expect_outcomes(
      {
          {"not exists, parallel edges dropped together",
           knows + "NOT EXISTS { (a)-[:LIKES]->(b) }" + count, "n=Int64(3)"},
          {"exists back, parallel edges and a self-loop kept",
           knows + "EXISTS { MATCH (b)-[:KNOWS]->(a) }" + count, "n=Int64(4)"},
          {"undirected pattern",
           "MATCH (a)-[:KNOWS]-(b) WHERE EXISTS { (a)-[:LIKES]->(b) }" + count, "n=Int64(4)"},
          {"labels on both ends",
           "MATCH (a:Person)-[:LIKES]->(b:City) WHERE NOT EXISTS { (a)-[:KNOWS]->(b) }" + count,
           "n=Int64(1)"},
          {"two tests",
           knows + "EXISTS { (b)-[:KNOWS]->(a) } AND NOT EXISTS { (a)<-[:LIKES]-(b) }" + count,
           "n=Int64(3)"},
          {"an unknown type", knows + "EXISTS { (a)-[:HATES]->(b) }" + count, "n=Int64(0)"},
          {"a cycle without WHERE", "MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(a)" + count, "n=Int64(4)"},
          {"two hops and a test across them",
           "MATCH (a)-[:KNOWS]->(b)-[:LIKES]->(c) WHERE NOT EXISTS { (a)-[:KNOWS]->(c) }" + count,
           "n=Int64(5)"},
          {"a relationship variable",
           "MATCH (a)-[r:KNOWS]->(b) WHERE EXISTS { (b)-[:LIKES]->(a) }" + count, "n=Int64(2)"},
          {"the column name of count(*)", knows + "EXISTS { (b)-[:KNOWS]->(a) } RETURN count(*)",
           "count(*)=Int64(4)"},
      },
      std::nullopt);
}

TEST(CountMatchStart, LeavesOtherShapesToTheGeneralPath) {
  const std::string knows = "MATCH (a)-[:KNOWS]->(b) WHERE ";
  const std::string test = "NOT EXISTS { (a)-[:LIKES]->(b) }";
  // The queries are near neighbours of a shape that is counted, `knows + test` followed by RETURN
  // count(*) AS n. Taking one of them by mistake would show as a row in place of "general".
  expect_outcomes(
      {
          {"a property condition beside the test",
           knows + "a.age > 0 AND " + test + " RETURN count(*) AS n", "general"},
          {"a test under OR", knows + test + " OR a.age > 0 RETURN count(*) AS n", "general"},
          {"a two-hop EXISTS",
           knows + "EXISTS { (a)-[:KNOWS]->()-[:KNOWS]->(b) } RETURN count(*) AS n", "general"},
          {"an EXISTS with its own WHERE",
           knows + "EXISTS { MATCH (a)-[:LIKES]->(c) WHERE c = b } RETURN count(*) AS n",
           "general"},
          {"count of a variable", knows + test + " RETURN count(b) AS n", "general"},
          {"a distinct count", knows + test + " RETURN count(DISTINCT b) AS n", "general"},
          {"another item beside", knows + test + " RETURN count(*) AS n, 1 AS one", "general"},
          {"count inside an expression", knows + test + " RETURN count(*) + 1 AS n", "general"},
          {"ordered after", knows + test + " RETURN count(*) AS n ORDER BY n", "general"},
          {"a path variable", "MATCH p = (a)-[:KNOWS]->(b) WHERE " + test + " RETURN count(*) AS n",
           "general"},
          {"two patterns",
           "MATCH (a)-[:KNOWS]->(b), (c:City) WHERE " + test + " RETURN count(*) AS n", "general"},
          {"an optional match",
           "OPTIONAL MATCH (a)-[:KNOWS]->(b) WHERE " + test + " RETURN count(*) AS n", "general"},
          {"a WITH between", knows + test + " WITH a, b RETURN count(*) AS n", "general"},
      },
      std::nullopt);
}

TEST(CountMatchStart, LeavesAWhereNotHandedOverToTheGeneralPath) {
  MatchFixture fixture(small());
  auto query = tokenize_and_parse(
      "MATCH (a)-[:KNOWS]->(b) WHERE NOT EXISTS { (a)-[:LIKES]->(b) } RETURN count(*) AS n");
  ASSERT_TRUE(query.has_value());
  // Counting without the predicate would give 5, one for each KNOWS edge, instead of 3, so a WHERE
  // that is not passed on must make the count decline.
  EXPECT_FALSE(count_match_start(fixture.executor(), query->clauses, nullptr).has_value());
}

// Past the budget the count stops and fails as the general path does, one match past it, without
// counting (or the general path holding) the rest.
TEST(CountMatchStart, RefusesACountOverTheBudgetAsTheGeneralPath) {
  const std::string query =
      "MATCH (a)-[:KNOWS]->(b) WHERE EXISTS { (b)-[:KNOWS]->(a) } RETURN count(*) AS n";
  // The budget is inclusive: 4 matches fit a budget of 4. With 3 it is the fourth match that
  // fails, hence the 4 work units in the message.
  expect_outcomes({{"at the budget", query, "n=Int64(4)"}}, 4);
  expect_outcomes({{"over the budget", query,
                    "error: Query produced 4 work units while executing MATCH expansion, "
                    "exceeding the max_work_units budget of 3. Add a LIMIT clause or raise "
                    "max_work_units."}},
                  3);
}

}  // namespace
}  // namespace match_start_count_tests
}  // namespace tarnel::engine::cypher
