// A variable-length hop under a work budget: the walks it still has to extend count against the
// budget, so a pattern whose walks multiply without matching fails as the budget does instead of
// holding them until memory runs out; without a budget the ceiling bounds them and the query
// answers. A count of matches past the budget fails with the text the general path gives.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher {
namespace variable_length_budget_tests {
namespace {

using match_test::Backend;

// Seven people, each KNOWS every other one: from one person there are 6 * 5 * 4 * 3 walks of
// four edges that use no edge twice, and far more of six. Nobody is a Mayor.
match_test::Graph everyone_knows_everyone() {
  match_test::Graph g;
  for (std::uint32_t i = 0; i < 7; ++i) {
    g.nodes.push_back({"Person", "p" + std::to_string(i), static_cast<std::int64_t>(20 + i)});
  }
  for (std::uint32_t s = 0; s < 7; ++s) {
    for (std::uint32_t t = 0; t < 7; ++t) {
      if (s != t) g.edges.push_back({s, t, "KNOWS", {}});
    }
  }
  return g;
}

std::string outcome(const DirGraph& graph, const std::string& query,
                    std::optional<std::uint64_t> budget) {
  ExecuteOptions options;
  options.max_work_units = budget;
  auto result = execute_read(graph, query, options);
  if (!result) return "error: " + fmt_engine_error(result.error());
  std::string text;
  for (const auto& row : result->rows) {
    for (const Value& v : row) text += (text.empty() ? "" : " ") + format_value(v, "%Y-%m-%d");
  }
  return text;
}

std::string budget_text(std::uint64_t produced, std::uint64_t budget) {
  return "error: Cypher execution error: Query produced " + std::to_string(produced) +
         " work units while executing MATCH expansion, exceeding the max_work_units budget of " +
         std::to_string(budget) + ". Add a LIMIT clause or raise max_work_units.";
}

TEST(VariableLengthBudget, WalksThatMultiplyWithoutMatchingFailAsTheBudget) {
  const std::string query =
      "MATCH (a:Person {name: 'p0'})-[:KNOWS*1..6]->(b:Mayor) RETURN count(*) AS n";
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(everyone_knows_everyone(), backend, dir);
    EXPECT_EQ(outcome(*graph, query, std::nullopt), "0");
    EXPECT_EQ(outcome(*graph, query, 100'000), "0");
    const std::string refused = outcome(*graph, query, 1'000);
    EXPECT_TRUE(refused.starts_with("error: Cypher execution error: Query produced ")) << refused;
    EXPECT_TRUE(
        refused.ends_with(" work units while executing MATCH expansion, exceeding the "
                          "max_work_units budget of 1000. Add a LIMIT clause or raise "
                          "max_work_units."))
        << refused;
  }
}

// The counted form and a form the count does not take (count of a property) agree at and past
// the budget.
TEST(VariableLengthBudget, ACountPastTheBudgetFailsAsTheGeneralPath) {
  const std::string counted = "MATCH (a:Person)-[:KNOWS*1..2]->(b) RETURN count(*) AS n";
  const std::string general = "MATCH (a:Person)-[:KNOWS*1..2]->(b) RETURN count(b.name) AS n";
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(everyone_knows_everyone(), backend, dir);
    // 7 * 6 walks of one edge and 7 * 6 * 5 of two: 294.
    EXPECT_EQ(outcome(*graph, counted, 1'000), "294");
    EXPECT_EQ(outcome(*graph, counted, 10), budget_text(11, 10));
    for (const std::uint64_t budget : {1'000u, 295u, 294u, 293u, 10u}) {
      SCOPED_TRACE(budget);
      EXPECT_EQ(outcome(*graph, counted, budget), outcome(*graph, general, budget));
    }
  }
}

}  // namespace
}  // namespace variable_length_budget_tests
}  // namespace tarnel::engine::cypher
