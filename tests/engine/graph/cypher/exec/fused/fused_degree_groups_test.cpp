// Ranked degree groups: a one-hop MATCH grouped by properties of one end, counted and ranked by
// ORDER BY count, more keys and LIMIT, gives the rows of the general path (the aggregate fusions
// turned off), in order, on every storage backend, sequentially and on the query pool, and under a
// work budget the answer or refusal of the aggregate's other modes.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/fused/fused_degree_groups.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/fused/fused_match_plan.h"
#include "tests/engine/graph/cypher/exec/fused/fused_plan_run.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher {
namespace fused_degree_groups_tests {
namespace {

constexpr std::uint32_t kPersons = 5'000;  // above the parallel threshold
constexpr std::uint32_t kCities = 120;
constexpr std::uint32_t kDogs = 40;

// Person names repeat every 700 persons, so groups of equal names merge; persons know zero to three
// others (self-loops and parallel edges now and then); persons and dogs live in cities.
match_test::Graph degree_graph() {
  match_test::Graph g;
  for (std::uint32_t p = 0; p < kPersons; ++p) {
    g.nodes.push_back({"Person", "p" + std::to_string(p % 700), static_cast<std::int64_t>(p % 9)});
  }
  for (std::uint32_t c = 0; c < kCities; ++c) {
    g.nodes.push_back({"City", "c" + std::to_string(c % 50), static_cast<std::int64_t>(c % 4)});
  }
  for (std::uint32_t d = 0; d < kDogs; ++d) g.nodes.push_back({"Dog", "d", 1});
  for (std::uint32_t p = 0; p < kPersons; ++p) {
    for (std::uint32_t k = 0; k < p % 4; ++k) {
      g.edges.push_back({p, (p * 31 + k * 977 + 5) % kPersons, "KNOWS", {}});
    }
    if (p % 250 == 0) g.edges.push_back({p, p, "KNOWS", {}});
    if (p % 113 == 0) g.edges.push_back({p, (p * 31 + 5) % kPersons, "KNOWS", {}});
    if (p % 2 == 0) g.edges.push_back({p, kPersons + (p / 2) % kCities, "LIVES_IN", {}});
  }
  for (std::uint32_t d = 0; d < kDogs; ++d) {
    g.edges.push_back({kPersons + kCities + d, kPersons + d % 7, "LIVES_IN", {}});
  }
  g.edges.push_back({kPersons, kPersons + 1, "KNOWS", {}});  // a city that knows a city
  return g;
}

const char* const kRanked[] = {
    "MATCH (p:Person)-[:KNOWS]->() RETURN p.name AS name, count(*) AS deg ORDER BY deg DESC, name "
    "LIMIT 10",
    "MATCH (p:Person)<-[:KNOWS]-(q) RETURN p.name AS name, count(q) AS n ORDER BY n DESC, name "
    "LIMIT 7",
    "MATCH (c:City)<-[:LIVES_IN]-(x:Person) RETURN c.age AS age, count(*) AS n ORDER BY n, age "
    "LIMIT 3",
    "MATCH (c:City)<-[r:LIVES_IN]-(x) RETURN c.name AS name, count(r) AS n ORDER BY n DESC, name "
    "LIMIT 5",
    "MATCH (p)-[:KNOWS]->(q:Person) RETURN p.nosuch AS k, count(*) AS n ORDER BY n DESC, k LIMIT 2",
    "MATCH (p:Person)-[:KNOWS]->(q) RETURN p.age AS age, p.name AS name, count(*) AS n "
    "ORDER BY n DESC, name, age LIMIT 4",
    "MATCH (p:Person {age: 7})-[:KNOWS]->() RETURN p.name AS name, count(*) AS n "
    "ORDER BY n DESC, name LIMIT 3",
    "MATCH (c:City)<-[:LIVES_IN]-() RETURN c.name AS name, count(*) AS n ORDER BY n DESC, name "
    "LIMIT 1000",
    "MATCH ()-[:LIVES_IN]->(c:City) RETURN count(*) AS n, c.name AS name ORDER BY n, name DESC "
    "LIMIT 6",
    // Ties at the cut, the ORDER BY's later key deciding among them.
    "MATCH (p:Person)-[:KNOWS]->() RETURN p.age AS age, count(*) AS n ORDER BY n DESC, age LIMIT 1",
};

std::string ranked_text(const DirGraph& graph, const std::string& query, bool fused,
                        bool parallel) {
  ExecuteOptions options;
  if (!fused) options.disabled_passes = &aggregate_fusion_pass_names();
  options.parallel = parallel;
  auto result = execute_read(graph, query, options);
  if (!result) return "error: " + run_test::error_text(result.error());
  std::string text;
  for (const std::string& column : result->columns) text += column + " ";
  for (const auto& row : result->rows) text += "| " + fused_match_test::row_text(row);
  return text;
}

TEST(FusedDegreeGroups, EqualsTheGeneralPathInOrderOnEveryBackend) {
  const match_test::Graph g = degree_graph();
  for (const auto backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    for (const char* query : kRanked) {
      const CypherQuery plan = fused_test::optimised(*graph, query);
      const auto* fused = plan.clauses.front().as<Clause::FusedMatchReturnAggregate>();
      ASSERT_NE(fused, nullptr) << query;
      ASSERT_TRUE(fused->candidate_emit.has_value()) << query;
      for (const bool parallel : {false, true}) {
        SCOPED_TRACE(std::string(query) + " / " + match_test::backend_name(backend) +
                     (parallel ? " / parallel" : ""));
        const std::string general = ranked_text(*graph, query, false, parallel);
        EXPECT_FALSE(general.starts_with("error"));
        EXPECT_EQ(ranked_text(*graph, query, true, parallel), general);
      }
    }
  }
}

// Under a budget the aggregate's other modes refuse a graph of more nodes than it allows before
// they match anything: the ranked groups answer as they do (the same plan without the candidate
// emit, which only this mode reads) under budgets around the node count, take the query at the
// count and leave one less to them.
TEST(FusedDegreeGroups, BudgetsAroundTheNodeCountGiveTheOtherModesAnswer) {
  const match_test::Graph g = degree_graph();
  const std::uint64_t nodes = g.nodes.size();
  for (const auto backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    for (const char* query : kRanked) {
      const CypherQuery plan = fused_test::optimised(*graph, query);
      const auto* fused = plan.clauses.front().as<Clause::FusedMatchReturnAggregate>();
      ASSERT_NE(fused, nullptr) << query;
      CypherQuery other = plan;
      other.clauses.front().as<Clause::FusedMatchReturnAggregate>()->candidate_emit.reset();
      const std::string unbudgeted = ranked_text(*graph, query, false, false);
      struct Budget {
        std::optional<std::uint64_t> max;
        bool ranked;
      };
      const Budget budgets[] = {
          {std::nullopt, true}, {10 * nodes, true}, {nodes, true}, {nodes - 1, false}};
      for (const Budget& budget : budgets) {
        SCOPED_TRACE(std::string(query) + " / " + match_test::backend_name(backend) + " / " +
                     (budget.max ? std::to_string(*budget.max) : "no budget"));
        const std::string expected = fused_test::run_text(*graph, other, {budget.max});
        EXPECT_EQ(fused_test::run_text(*graph, plan, {budget.max}), expected);
        EXPECT_EQ(expected.starts_with("error: "), !budget.ranked) << expected;
        const QueryParams params;
        auto executor = new_cypher_executor(*graph, params, Deadline::none());
        executor->work_budget = std::make_shared<WorkBudget>(budget.max);
        EXPECT_EQ(run_fused_degree_groups(*executor, *fused).has_value(), budget.ranked);
      }
    }
  }
}

TEST(FusedDegreeGroups, MergesEqualKeysBeforeRanking) {
  const match_test::Graph g = match_test::people_and_cities();
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(g, scan_test::Backend::Mapped, dir);
  // KNOWS: 0→1, 0→2, 0→3, 1→2, 2→2, 0→1 again, 6→0; ages 20, 21, 20, 21, 20, 22, 21: age 20 has
  // 4 + 1 edges (p0 and p2), age 21 has 1 + 1 (p1 and p6).
  EXPECT_EQ(ranked_text(*graph,
                        "MATCH (p:Person)-[:KNOWS]->() RETURN p.age AS age, count(*) AS n "
                        "ORDER BY n DESC, age LIMIT 2",
                        true, false),
            "age n | Int64(20) Int64(5) | Int64(21) Int64(2) ");
}

}  // namespace
}  // namespace fused_degree_groups_tests
}  // namespace tarnel::engine::cypher
