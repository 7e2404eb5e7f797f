// The fused MATCH/WITH aggregate gives the groups of the unfused MATCH ... WITH on every backend,
// on its fast path (counts from storage) and on its general path (counts per candidate).

#include "engine/graph/cypher/exec/fused/fused_with_aggregate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/fused/fused_plan_run.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher {
namespace fused_with_aggregate_tests {
namespace {

using fused_test::run_text;
using fused_test::sorted_run_text;
using match_test::Backend;

// Persons 0-9 and Company 10. KNOWS from Persons into 0 (five edges, two of them parallel from
// 5), 2 and 3 (three each) and 4 (one); Person 5 KNOWS the Company; the Company KNOWS Person 1.
match_test::Graph fixture() {
  match_test::Graph g;
  for (std::uint32_t i = 0; i < 10; ++i) {
    g.nodes.push_back({"Person", "p" + std::to_string(i), 20 + i % 3});
  }
  g.nodes.push_back({"Company", "acme", 0});
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> knows = {
      {5, 0}, {6, 0}, {7, 0}, {8, 0}, {5, 0}, {5, 2},  {6, 2},
      {7, 2}, {5, 3}, {6, 3}, {7, 3}, {8, 4}, {5, 10}, {10, 1}};
  for (const auto& [s, t] : knows) g.edges.push_back({s, t, "KNOWS", {}});
  // Person 2, known by three Persons, LIKES 0 and 4; Person 4, known by one, LIKES 0.
  g.edges.push_back({2, 0, "LIKES", {}});
  g.edges.push_back({2, 4, "LIKES", {}});
  g.edges.push_back({4, 0, "LIKES", {}});
  return g;
}

struct Options {
  bool distinct = false;
  std::optional<AggregateTopK> top_k;
};

// The query's MATCH and the WITH after it, replaced by the fused clause.
CypherQuery fused_plan(const std::string& text, Options options = {}) {
  CypherQuery query = run_test::parse(text);
  Clause::FusedMatchWithAggregate fused;
  fused.match_clause = std::get<Clause::Match>(query.clauses.at(0).kind).clause;
  fused.with_clause = std::get<Clause::With>(query.clauses.at(1).kind).clause;
  fused.distinct_count = options.distinct;
  fused.top_k = options.top_k;
  return fused_test::replace_clauses(std::move(query), 0, 2, Clause(std::move(fused)));
}

TEST(FusedMatchWithAggregate, GivesTheUnfusedGroupsOnEveryBackend) {
  struct Case {
    std::string query;
    bool distinct = false;
  };
  const std::vector<Case> cases = {
      // A Person KNOWS the Company: the fast path must not make a Company group.
      {"MATCH (a:Person)<-[:KNOWS]-(b:Person) WITH a, count(b) AS n RETURN a.name AS name, n"},
      {"MATCH (a:Person)<-[:KNOWS]-(b) WITH a, count(b) AS n RETURN a.name AS name, n"},
      {"MATCH (b:Person)-[:KNOWS]->(a:Person) WITH a, count(b) AS n RETURN a.name AS name, n"},
      {"MATCH (a)<-[:KNOWS]-(b:Person) WITH a, count(b) AS n RETURN a.name AS name, n"},
      {"MATCH (a:Person)<-[:KNOWS]-(b:Person) WITH count(b) AS n, a RETURN a.name AS name, n"},
      {"MATCH (a:Person)<-[:KNOWS]-(b:Person) WITH a.name AS name, count(b) AS n RETURN name, n"},
      {"MATCH (a:Person)<-[:KNOWS]-(b:Person) WITH a, count(b) AS n WHERE n > 2 RETURN a.name AS "
       "name, n"},
      {"MATCH (a:Person)<-[:OWNS]-(b:Person) WITH a, count(b) AS n RETURN a.name AS name, n"},
      {"MATCH (a:Person)-[:KNOWS]->(b:Person) WITH a, count(b) AS n RETURN a.name AS name, n"},
      {"MATCH (a:Person)-[:KNOWS]-(b:Person) WITH a, count(b) AS n RETURN a.name AS name, n"},
      {"MATCH (a:Person)<-[:KNOWS]-(b:Person) WITH a, count(DISTINCT b) AS n RETURN a.name AS "
       "name, n",
       true},
  };
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(fixture(), backend, dir);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.query + " / " + match_test::backend_name(backend));
      const std::string expected = sorted_run_text(*graph, run_test::parse(c.query));
      ASSERT_FALSE(expected.starts_with("error: ")) << expected;
      EXPECT_EQ(sorted_run_text(*graph, fused_plan(c.query, {c.distinct, std::nullopt})), expected);
    }
  }
}

// The first MATCH, the second one as the secondary match and the WITH, replaced by the fused
// clause.
CypherQuery fused_join_plan(const std::string& text) {
  CypherQuery query = run_test::parse(text);
  Clause::FusedMatchWithAggregate fused;
  fused.match_clause = std::get<Clause::Match>(query.clauses.at(0).kind).clause;
  fused.secondary_match = std::get<Clause::Match>(query.clauses.at(1).kind).clause;
  fused.with_clause = std::get<Clause::With>(query.clauses.at(2).kind).clause;
  return fused_test::replace_clauses(std::move(query), 0, 3, Clause(std::move(fused)));
}

// Each row of the first MATCH that binds the join node joins all of that node's second hops, so
// a node bound three times counts its two second hops three times each.
TEST(FusedMatchWithAggregate, CountsASecondHopOncePerFirstMatch) {
  const std::vector<std::string> queries = {
      "MATCH (a:Person)-[:KNOWS]->(b) MATCH (b)-[r2:LIKES]->(c) WITH b, count(r2) AS n RETURN "
      "b.name AS name, n",
      "MATCH (b)<-[:KNOWS]-(a:Person) MATCH (b)-[r2:LIKES]->(c:Person) WITH b, count(*) AS n "
      "WHERE n > 1 RETURN b.name AS name, n",
  };
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(fixture(), backend, dir);
    for (const std::string& text : queries) {
      SCOPED_TRACE(text + " / " + match_test::backend_name(backend));
      const std::string expected = sorted_run_text(*graph, run_test::parse(text));
      ASSERT_FALSE(expected.starts_with("error: ")) << expected;
      EXPECT_EQ(sorted_run_text(*graph, fused_join_plan(text)), expected);
    }
    EXPECT_EQ(sorted_run_text(*graph, fused_join_plan(queries[0])),
              "name, n: [String(\"p2\"), Int64(6)] [String(\"p4\"), Int64(1)]");
  }
}

TEST(FusedMatchWithAggregate, SpecificGroups) {
  const std::string typed =
      "MATCH (a:Person)<-[:KNOWS]-(b:Person) WITH a, count(b) AS n RETURN a.name AS name, n";
  const std::string counts =
      "name, n: [String(\"p0\"), Int64(5)] [String(\"p2\"), Int64(3)] [String(\"p3\"), Int64(3)] "
      "[String(\"p4\"), Int64(1)]";
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(fixture(), backend, dir);
    EXPECT_EQ(sorted_run_text(*graph, fused_plan(typed)), counts);
    EXPECT_EQ(run_text(*graph, fused_plan("MATCH (a:Person)<-[:OWNS]-(b:Person) WITH a, count(b) "
                                          "AS n RETURN a, n")),
              "a, n:");
  }
}

TEST(FusedMatchWithAggregate, TopKKeepsTheBestCountsInCandidateOrder) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(fixture(), Backend::Memory, dir);
  const std::string text =
      "MATCH (a:Person)<-[:KNOWS]-(b:Person) WITH a, count(b) AS n RETURN a.name AS name, n";
  EXPECT_EQ(run_text(*graph, fused_plan(text, {false, AggregateTopK{2, true}})),
            "name, n: [String(\"p0\"), Int64(5)] [String(\"p2\"), Int64(3)]");
  EXPECT_EQ(run_text(*graph, fused_plan(text, {false, AggregateTopK{3, false}})),
            "name, n: [String(\"p4\"), Int64(1)] [String(\"p2\"), Int64(3)] [String(\"p3\"), "
            "Int64(3)]");
}

// From 4,096 candidates the general path counts on the query pool, with the same groups.
TEST(FusedMatchWithAggregate, CountsManyCandidatesOnTheQueryPool) {
  match_test::Graph g;
  constexpr std::uint32_t kNodes = 5'000;
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    g.nodes.push_back({"Person", "p" + std::to_string(i), 20});
  }
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    for (std::uint32_t k = 1; k <= i % 4; ++k) {
      g.edges.push_back({(i + k * 7) % kNodes, i, "KNOWS", {}});
    }
  }
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(g, Backend::Memory, dir);
  const std::string text =
      "MATCH (a:Person)<-[:KNOWS]-(b:Person) WITH a, count(b) AS n RETURN a.name AS name, n";
  const std::string expected = sorted_run_text(*graph, run_test::parse(text));
  ASSERT_FALSE(expected.starts_with("error: ")) << expected;
  EXPECT_EQ(sorted_run_text(*graph, fused_plan(text), {std::nullopt, true}), expected);
  EXPECT_EQ(sorted_run_text(*graph, fused_plan(text), {std::nullopt, false}), expected);
}

TEST(FusedMatchWithAggregate, RefusesClausesOfAnotherShape) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(fixture(), Backend::Memory, dir);
  const std::string text =
      "MATCH (a:Person)<-[:KNOWS]-(b:Person) WITH a, count(b) AS n RETURN a.name AS name, n";
  const auto clause_of = [](CypherQuery& q) -> Clause::FusedMatchWithAggregate& {
    return std::get<Clause::FusedMatchWithAggregate>(q.clauses.front().kind);
  };
  CypherQuery short_pattern = fused_plan(text);
  clause_of(short_pattern).match_clause.patterns.front().elements.resize(1);
  CypherQuery no_group =
      fused_plan("MATCH (a:Person)<-[:KNOWS]-(b:Person) WITH count(b) AS n RETURN n");
  CypherQuery elsewhere = fused_plan(text);
  clause_of(elsewhere).with_clause.items.front().expression = Expression::Variable{"c"};
  struct Case {
    std::string name;
    const CypherQuery* plan;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"short pattern", &short_pattern, "error: FusedMatchWithAggregate: expected node pattern"},
      {"no group item", &no_group, "error: FusedMatchWithAggregate: no group-by variable found"},
      {"group elsewhere", &elsewhere,
       "error: FusedMatchWithAggregate: group variable not in pattern"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_text(*graph, *c.plan), c.expected);
  }
  EXPECT_EQ(run_text(*graph, fused_plan(text), {10, false}),
            "error: Query produced 11 work units while executing fused MATCH/WITH aggregate, "
            "exceeding the max_work_units budget of 10. Add a LIMIT clause or raise "
            "max_work_units.");
}

}  // namespace
}  // namespace fused_with_aggregate_tests
}  // namespace tarnel::engine::cypher
