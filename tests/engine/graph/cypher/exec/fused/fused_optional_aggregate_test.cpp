// The fused OPTIONAL MATCH aggregate gives the rows of the unfused OPTIONAL MATCH ... WITH on
// every backend, counting matches per input row without building them.

#include "engine/graph/cypher/exec/fused/fused_optional_aggregate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/optimizer/optimizer.h"
#include "engine/graph/cypher/parser/variable_walkers.h"
#include "tests/engine/graph/cypher/exec/fused/fused_plan_run.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher {
namespace fused_optional_aggregate_tests {
namespace {

using fused_test::run_text;
using match_test::Backend;

// Persons 0-5 (ages 20, 21, 20, 21, 20, 22), Cities 6-7. KNOWS: 0→1, 0→2, 0→3, 1→2, 2→2 and a
// parallel 0→1; LIVES_IN: 1→6, 2→6, 3→7. Persons 4 and 5 know nobody.
match_test::Graph fixture() {
  match_test::Graph g;
  const std::int64_t ages[] = {20, 21, 20, 21, 20, 22};
  for (std::uint32_t i = 0; i < 6; ++i) {
    g.nodes.push_back({"Person", "p" + std::to_string(i), ages[i]});
  }
  g.nodes.push_back({"City", "c6", 0});
  g.nodes.push_back({"City", "c7", 0});
  for (const auto& [s, t] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 2}, {0, 1}}) {
    g.edges.push_back({s, t, "KNOWS", {}});
  }
  g.edges.push_back({1, 6, "LIVES_IN", {}});
  g.edges.push_back({2, 6, "LIVES_IN", {}});
  g.edges.push_back({3, 7, "LIVES_IN", {}});
  return g;
}

// The query's OPTIONAL MATCH (clause `at`) and the WITH after it, replaced by the fused clause.
CypherQuery fused_plan(const std::string& text, std::size_t at = 1) {
  CypherQuery query = run_test::parse(text);
  Clause::FusedOptionalMatchAggregate fused;
  fused.match_clause = std::get<Clause::OptionalMatch>(query.clauses.at(at).kind).clause;
  fused.with_clause = std::get<Clause::With>(query.clauses.at(at + 1).kind).clause;
  return fused_test::replace_clauses(std::move(query), at, 2, Clause(std::move(fused)));
}

TEST(FusedOptionalMatchAggregate, GivesTheUnfusedRowsOnEveryBackend) {
  const char* const queries[] = {
      "MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(b) WITH p, count(*) AS r, count(b) AS m "
      "RETURN p.name AS name, r, m",
      "MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(b) WITH p, count(b) * 2 AS twice, "
      "count(*) + count(b) AS both RETURN p.name AS name, twice, both",
      // Equal keys form one group, in first-seen order.
      "MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(b) WITH p.age AS age, count(*) AS r, "
      "count(b) AS m RETURN age, r, m",
      "MATCH (p:Person) OPTIONAL MATCH (p)<-[:KNOWS]-(b) WITH p, count(b) AS m WHERE m > 1 "
      "RETURN p.name AS name, m",
      // Not a plain hop: the far node has conditions, or the pattern has two hops.
      "MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(b:Person {age: 21}) WITH p, count(b) AS m "
      "RETURN p.name AS name, m",
      "MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(b)-[:LIVES_IN]->(c) WITH p, count(c) AS m, "
      "count(*) AS r RETURN p.name AS name, m, r",
      "MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]-(b) WITH p, count(b) AS m RETURN p.name AS "
      "name, m",
      "MATCH (p:Ghost) OPTIONAL MATCH (p)-[:KNOWS]->(b) WITH p, count(b) AS m RETURN p, m",
      // Grouped by a node: one row against the graph's eight nodes, a node met in several rows,
      // and a node left unbound in some rows.
      "MATCH (p:Person {name: 'p0'}) OPTIONAL MATCH (p)-[:KNOWS]->(b) WITH p, count(b) AS m "
      "RETURN p.name AS name, m",
      "MATCH (p:Person)-[:KNOWS]->(q) OPTIONAL MATCH (q)-[:LIVES_IN]->(c) WITH q, count(*) AS r, "
      "count(c) AS m RETURN q.name AS name, r, m",
      "OPTIONAL MATCH (p:Ghost) OPTIONAL MATCH (p)-[:KNOWS]->(b) WITH p, count(*) AS r RETURN p, r",
  };
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(fixture(), backend, dir);
    for (const char* text : queries) {
      SCOPED_TRACE(std::string(text) + " / " + match_test::backend_name(backend));
      const std::string expected = run_text(*graph, run_test::parse(text));
      ASSERT_FALSE(expected.starts_with("error: ")) << expected;
      EXPECT_EQ(run_text(*graph, fused_plan(text)), expected);
    }
    // Some rows bind the node key and some leave it unbound (persons living nowhere).
    const std::string mixed =
        "MATCH (p:Person) OPTIONAL MATCH (p)-[:LIVES_IN]->(c) WITH p, c OPTIONAL MATCH "
        "(c)<-[:LIVES_IN]-(x) WITH c, count(*) AS r, count(x) AS m RETURN c.name AS city, r, m";
    SCOPED_TRACE(mixed + " / " + match_test::backend_name(backend));
    const std::string expected = run_text(*graph, run_test::parse(mixed));
    ASSERT_FALSE(expected.starts_with("error: ")) << expected;
    EXPECT_EQ(run_text(*graph, fused_plan(mixed, 3)), expected);
  }
}

TEST(FusedOptionalMatchAggregate, CountsRowsAndMatchesPerGroup) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(fixture(), Backend::Memory, dir);
  struct Case {
    std::string name;
    std::string query;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no match adds 1 to count(*) and 0 to count(x)",
       "MATCH (p:Person {name: 'p5'}) OPTIONAL MATCH (p)-[:KNOWS]->(b) WITH p, count(*) AS r, "
       "count(b) AS m RETURN r, m",
       "r, m: [Int64(1), Int64(0)]"},
      {"four matches add 4 to both",
       "MATCH (p:Person {name: 'p0'}) OPTIONAL MATCH (p)-[:KNOWS]->(b) WITH p, count(*) AS r, "
       "count(b) AS m RETURN r, m",
       "r, m: [Int64(4), Int64(4)]"},
      {"sums of both totals",
       "MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(b) WITH p.age AS age, count(*) + count(b) "
       "AS s RETURN age, s",
       "age, s: [Int64(20), Int64(11)] [Int64(21), Int64(3)] [Int64(22), Int64(1)]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_text(*graph, fused_plan(c.query)), c.expected);
  }
}

TEST(FusedOptionalMatchAggregate, KeepsTheFirstRowsBindingsAndRefusesAnOverBudget) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(fixture(), Backend::Memory, dir);
  // p.age groups persons 0, 2, 4 under the first of them.
  EXPECT_EQ(run_text(*graph, fused_plan("MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(b) WITH "
                                        "p.age AS age, count(b) AS m RETURN p.name AS n, age, m")),
            "n, age, m: [String(\"p0\"), Int64(20), Int64(5)] [String(\"p1\"), Int64(21), "
            "Int64(1)] [String(\"p5\"), Int64(22), Int64(0)]");
  const CypherQuery plan = fused_plan(
      "MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(b) WITH p, count(b) AS m RETURN m");
  EXPECT_EQ(run_text(*graph, plan, {7, false}),
            "error: Query produced 8 work units while executing fused OPTIONAL MATCH aggregate, "
            "exceeding the max_work_units budget of 7. Add a LIMIT clause or raise "
            "max_work_units.");
}

// The names the ORDER BY after the RETURN at `at` reads, as the pipeline gathers them.
std::vector<std::string> ordering_names(const CypherQuery& plan, std::size_t at) {
  NameSet names;
  if (at + 1 < plan.clauses.size()) {
    if (const auto* order = plan.clauses[at + 1].as<Clause::OrderBy>()) {
      for (const OrderItem& item : order->clause.items) {
        collect_expression_variables(item.expression, names);
      }
    }
  }
  return {names.begin(), names.end()};
}

// A RETURN that groups the fused clause's rows again by properties of its node key reads the
// clause's groups: the rows of the unfused query on every backend, where it fits and where not.
TEST(FusedOptionalMatchAggregate, GroupedAgainGivesTheUnfusedRows) {
  struct Case {
    const char* query;
    bool regrouped;
  };
  const Case cases[] = {
      {"MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(b) WITH p, count(b) AS m RETURN p.age AS "
       "age, avg(m) AS mean, max(m) AS most, min(m) AS least, sum(m) AS total, count(*) AS c, "
       "count(m) AS cm",
       true},
      {"MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(b) WITH p, count(*) AS r, count(b) AS m "
       "RETURN p.age AS age, sum(r) AS rs, sum(m) AS ms ORDER BY rs DESC, age",
       true},
      {"MATCH (p:Person) OPTIONAL MATCH (p)<-[:KNOWS]-(b) WITH p, count(b) AS m RETURN p.age AS "
       "age, p.nothing AS x, max(m) AS most ORDER BY most DESC, age LIMIT 2",
       true},
      {"MATCH (p) OPTIONAL MATCH (p)-[:LIVES_IN]->(c) WITH p, count(c) AS m RETURN p.type AS t, "
       "avg(m) AS a, count(*) AS n",
       true},
      {"MATCH (p) OPTIONAL MATCH (p)-[:KNOWS]-(b) WITH p, count(b) AS m RETURN p.name AS n, sum(m) "
       "AS s ORDER BY n",
       true},
      // Not read from the groups: another aggregate, a DISTINCT, an ordering by a name the RETURN
      // leaves out, a key that is not a property of the node, a WITH that keeps a property.
      {"MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(b) WITH p, count(b) AS m RETURN p.age AS "
       "age, collect(m) AS ms",
       false},
      {"MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(b) WITH p, count(b) AS m RETURN p.age AS "
       "age, count(DISTINCT m) AS d",
       false},
      {"MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(b) WITH p, count(b) AS m RETURN DISTINCT "
       "p.age AS age, max(m) AS most",
       false},
      {"MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(b) WITH p, count(b) AS m RETURN m, count(*) "
       "AS c ORDER BY m",
       false},
      {"MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(b) WITH p, count(b) AS m RETURN p.age + 1 "
       "AS age, max(m) AS most",
       false},
  };
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(fixture(), backend, dir);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.query) + " / " + match_test::backend_name(backend));
      CypherQuery plan = run_test::parse(c.query);
      optimize_query(plan, *graph, {}, empty_name_set());
      ASSERT_GE(plan.clauses.size(), 3u);
      ASSERT_TRUE(plan.clauses[1].is<Clause::FusedOptionalMatchAggregate>());
      ASSERT_TRUE(plan.clauses[2].is<Clause::Return>());
      const auto& fused = std::get<Clause::FusedOptionalMatchAggregate>(plan.clauses[1].kind);
      const auto& regroup = std::get<Clause::Return>(plan.clauses[2].kind).clause;
      EXPECT_EQ(optional_match_regroup_fits(fused, regroup, ordering_names(plan, 2)), c.regrouped);
      const std::string expected = run_text(*graph, run_test::parse(c.query));
      ASSERT_FALSE(expected.starts_with("error: ")) << expected;
      EXPECT_EQ(run_text(*graph, plan), expected);
    }
  }
}

// The groups the RETURN reads count against the row budget as the clause's rows would.
TEST(FusedOptionalMatchAggregate, GroupedAgainRefusesAnOverBudgetAsTheRowsWould) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(fixture(), Backend::Memory, dir);
  const char* const text =
      "MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(b) WITH p, count(b) AS m RETURN p.age AS "
      "age, max(m) AS most";
  for (const std::uint64_t budget : {7, 8, 100}) {
    SCOPED_TRACE(budget);
    CypherQuery plan = run_test::parse(text);
    optimize_query(plan, *graph, {}, empty_name_set());
    CypherQuery unregrouped = plan;
    // A WITH between the two keeps the RETURN off the groups.
    unregrouped.clauses.insert(
        unregrouped.clauses.begin() + 2,
        Clause(Clause::With{
            run_test::parse("WITH p, m RETURN 1").clauses.front().as<Clause::With>()->clause}));
    EXPECT_EQ(run_text(*graph, plan, {budget, false}),
              run_text(*graph, unregrouped, {budget, false}));
  }
}

}  // namespace
}  // namespace fused_optional_aggregate_tests
}  // namespace tarnel::engine::cypher
