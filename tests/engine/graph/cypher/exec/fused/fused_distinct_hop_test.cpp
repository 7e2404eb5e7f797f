// DISTINCT counts over a chain of typed hops, and over one hop plain counts beside them: the
// optimiser fuses the MATCH, its WHERE and the RETURN into one clause whose rows equal those of the
// general path (the aggregate fusions turned off) on every storage backend, sequentially and on the
// query pool, and under work budgets around the match count.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/optimizer/fusion/aggregate/distinct_count_shape.h"
#include "tests/engine/graph/cypher/exec/fused/fused_match_plan.h"
#include "tests/engine/graph/cypher/exec/fused/fused_plan_run.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/storage/node_test_graph.h"

namespace tarnel::engine::cypher {
namespace fused_distinct_hop_tests {
namespace {

constexpr std::uint32_t kPersons = 5'000;  // above the parallel frontier threshold
constexpr std::uint32_t kCities = 200;
constexpr std::uint32_t kDogs = 50;

// Persons know one or two others (self-loops and parallel edges now and then) and live in cities;
// dogs live in cities 100-149 too, so a LIVES_IN edge may end at a node of another label.
match_test::Graph generated_graph() {
  match_test::Graph g;
  for (std::uint32_t p = 0; p < kPersons; ++p) {
    g.nodes.push_back(
        {"Person", "p" + std::to_string(p % 1'000), static_cast<std::int64_t>(p % 50)});
  }
  for (std::uint32_t c = 0; c < kCities; ++c) {
    g.nodes.push_back({"City", "c" + std::to_string(c), static_cast<std::int64_t>(c % 7)});
  }
  for (std::uint32_t d = 0; d < kDogs; ++d) g.nodes.push_back({"Dog", "d", 1});
  for (std::uint32_t p = 0; p < kPersons; p += 3) {
    g.edges.push_back({p, kPersons + (p * 7) % (kCities / 2), "LIVES_IN", {}});
  }
  for (std::uint32_t d = 0; d < kDogs; ++d) {
    g.edges.push_back({kPersons + kCities + d, kPersons + 100 + d, "LIVES_IN", {}});
  }
  for (std::uint32_t p = 0; p < kPersons; ++p) {
    if (p % 3 != 0) g.edges.push_back({p, (p * 37 + 11) % kPersons, "KNOWS", {}});
    if (p % 5 == 0) g.edges.push_back({p, (p * 101 + 3) % kPersons, "KNOWS", {}});
    if (p % 500 == 0) g.edges.push_back({p, p, "KNOWS", {}});
    if (p % 97 == 0) g.edges.push_back({p, (p * 37 + 11) % kPersons, "KNOWS", {}});
  }
  g.edges.push_back({kPersons + 1, kPersons + 2, "KNOWS", {}});  // a city that knows a city
  return g;
}

const char* const kFused[] = {
    "MATCH (a:Person)-[:KNOWS]->(b:Person) RETURN count(DISTINCT b) AS n, "
    "count(DISTINCT b.age) AS ages",
    "MATCH (a:Person)-[:KNOWS]->(b) RETURN count(DISTINCT a), count(DISTINCT b), "
    "count(DISTINCT b.name)",
    "MATCH (b)<-[:KNOWS]-(a) RETURN count(DISTINCT b.age) AS ages, count(DISTINCT a) AS a",
    "MATCH (a:Person)-[:LIVES_IN]->(c:City) RETURN count(DISTINCT c), count(DISTINCT a)",
    "MATCH (a)-[:LIVES_IN]->(c:City) RETURN count(DISTINCT a) AS a, count(DISTINCT a.name) AS n",
    "MATCH (c:City)<-[:LIVES_IN]-(x) RETURN count(DISTINCT x), count(DISTINCT x.nosuch) AS none",
    "MATCH (a:Person {age: 7})-[:KNOWS]->(b) RETURN count(DISTINCT b) AS n",
    "MATCH (a:Person)-[:KNOWS]->(b) WHERE b.age > 40 RETURN count(DISTINCT a) AS n",
    "MATCH (c:City)<-[:LIVES_IN]-(p:Person)-[:KNOWS]->(q:Person) WHERE q.name CONTAINS '7' "
    "RETURN count(DISTINCT c) AS c, count(DISTINCT p) AS p, count(DISTINCT q) AS q",
    "MATCH (c:City)<-[:LIVES_IN]-(p:Person)-[:KNOWS]->(q) WHERE p.name STARTS WITH 'p1' AND "
    "c.age < 4 AND q.age IN [1, 2, 3] RETURN count(DISTINCT c.age), count(DISTINCT q.name)",
    "MATCH (p:Person)-[:KNOWS]->(q:Person)-[:LIVES_IN]->(c) RETURN count(DISTINCT p), "
    "count(DISTINCT q), count(DISTINCT c), count(DISTINCT c.name)",
    // Few start nodes walk their adjacency lists, many walk the whole edge list.
    "MATCH (c:City {age: 3})<-[:LIVES_IN]-(p:Person)-[:KNOWS]->(q:Person) "
    "RETURN count(DISTINCT p), count(DISTINCT q), count(DISTINCT q.age)",
    "MATCH (a:Person)-[:NO_SUCH_TYPE]->(b) RETURN count(DISTINCT b) AS n",
    "MATCH (a:Nobody)-[:KNOWS]->(b) RETURN count(DISTINCT b) AS n",
    "MATCH (a:Person)-[:KNOWS]->(b) WHERE a.name = 'nobody' RETURN count(DISTINCT b) AS n",
    "MATCH (a:Person)-[:KNOWS]->(b) RETURN count(DISTINCT b) AS n ORDER BY n DESC LIMIT 3",
    // A WHERE part that fails to evaluate: the general path answers with its error.
    "MATCH (a:Person)-[:KNOWS]->(b) WHERE a.age / 0 > 1 RETURN count(DISTINCT b) AS n",
    // Plain counts of one hop's matches beside distinct ones: parallel edges and self-loops are
    // matches of their own, edges toward nodes of another label are not.
    "MATCH (a:Person)-[:KNOWS]->(b) RETURN count(DISTINCT b), count(*)",
    "MATCH (a:Person)-[:KNOWS]->(b:Person) RETURN count(DISTINCT b) AS far, "
    "count(DISTINCT a.age) AS ages, count(*) AS pairs, count(a) AS a, count(b) AS b",
    "MATCH (c:City)<-[:LIVES_IN]-(x) RETURN count(*) AS n, count(DISTINCT x.name) AS names",
    "MATCH (x)-[:LIVES_IN]->(c:City) WHERE c.age < 3 RETURN count(x), count(DISTINCT c)",
    "MATCH (a)-[:LIVES_IN]->(c) RETURN count(DISTINCT c.nosuch), count(*) AS n",
    "MATCH (a:Person {age: 7})-[:KNOWS]->(b) RETURN count(*) AS n, count(DISTINCT b) AS d",
    "MATCH (a:Person)-[:NO_SUCH_TYPE]->(b) RETURN count(DISTINCT b) AS d, count(*) AS n",
    "MATCH (a:Person)-[:KNOWS]->(b) WHERE a.name = 'nobody' RETURN count(*), count(DISTINCT a)",
    "MATCH (a:Person)-[:KNOWS]->(b) WHERE b.age / 0 > 1 RETURN count(DISTINCT a), count(*)",
};

// Shapes the distinct-count fusion leaves alone.
const char* const kNotFused[] = {
    "MATCH (a:Person)-[:KNOWS]->(b)-[:KNOWS]->(c) RETURN count(DISTINCT c)",
    "MATCH (a:Person)-[:KNOWS]-(b) RETURN count(DISTINCT b)",
    "MATCH (a:Person)-[:KNOWS*1..2]->(b) RETURN count(DISTINCT b)",
    "MATCH (a:Person)-[:KNOWS]->(b) WHERE a.age = b.age RETURN count(DISTINCT b)",
    "MATCH (a:Person)-[:KNOWS]->(a) RETURN count(DISTINCT a)",
    // Plain counts over two hops, of a property or an edge, or with no DISTINCT count at all.
    "MATCH (a:Person)-[:KNOWS]->(b)-[:LIVES_IN]->(c) RETURN count(DISTINCT c), count(*)",
    "MATCH (a:Person)-[:KNOWS]->(b) RETURN count(DISTINCT b), count(b.age)",
    "MATCH (a:Person)-[r:KNOWS]->(b) RETURN count(DISTINCT b), count(r)",
    "MATCH (a:Person)-[:KNOWS]->(b) RETURN count(*), count(b)",
    "MATCH (a:Person)-[:KNOWS|LIVES_IN]->(b) RETURN count(DISTINCT b)",
    "MATCH (a:Person)-[:KNOWS]->(b)-[:LIVES_IN]->(c:City)<-[:LIVES_IN]-(d:Dog) "
    "RETURN count(DISTINCT a), count(DISTINCT d)",
    "MATCH (a:Person)-[:KNOWS]->(b) WHERE b.age > rand() RETURN count(DISTINCT b)",
};

std::string run_text(const DirGraph& graph, const std::string& query, bool fused, bool parallel,
                     std::optional<std::uint64_t> budget = std::nullopt) {
  ExecuteOptions options;
  if (!fused) options.disabled_passes = &aggregate_fusion_pass_names();
  options.parallel = parallel;
  options.max_work_units = budget;
  auto result = execute_read(graph, query, options);
  if (!result) return "error: " + run_test::error_text(result.error());
  std::string text;
  for (const std::string& column : result->columns) text += column + " ";
  for (const auto& row : result->rows) text += "| " + fused_match_test::row_text(row);
  return text;
}

const Clause::FusedMatchReturnAggregate* distinct_clause(const CypherQuery& plan) {
  if (plan.clauses.empty()) return nullptr;
  const auto* fused = plan.clauses.front().as<Clause::FusedMatchReturnAggregate>();
  return fused != nullptr && fused->distinct_count ? fused : nullptr;
}

TEST(FusedDistinctHop, EqualsTheGeneralPathOnEveryBackend) {
  const match_test::Graph g = generated_graph();
  for (const auto backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    for (const char* query : kFused) {
      ASSERT_NE(distinct_clause(fused_test::optimised(*graph, query)), nullptr) << query;
      for (const bool parallel : {false, true}) {
        SCOPED_TRACE(std::string(query) + " / " + match_test::backend_name(backend) +
                     (parallel ? " / parallel" : ""));
        const std::string general = run_text(*graph, query, false, parallel);
        EXPECT_EQ(run_text(*graph, query, true, parallel), general);
        EXPECT_EQ(run_text(*graph, query, true, parallel, 1'000'000), general);
      }
    }
  }
}

// count(*) over the query's MATCH, with its WHERE or without it.
std::uint64_t match_count(const DirGraph& graph, const std::string& query, bool filtered) {
  const std::size_t where = query.find(" WHERE ");
  const std::size_t end = std::min(filtered ? std::string::npos : where, query.find(" RETURN "));
  auto result = execute_read(graph, query.substr(0, end) + " RETURN count(*) AS n", {});
  EXPECT_TRUE(result.has_value() || filtered) << query;  // a WHERE may fail to evaluate
  if (!result || result->rows.empty()) return 0;
  return static_cast<std::uint64_t>(result->rows.front().front().as_int64());
}

// Whether the RETURN counts every match of the pattern (so the general path holds them all): a
// count(*) and no WHERE. A lone count(DISTINCT v) lets the matcher keep one match per node.
bool every_match_counted(const std::string& query) {
  return query.find("count(*)") != std::string::npos && query.find(" WHERE ") == std::string::npos;
}

// Under budgets around the matches of the pattern and of the pattern and its WHERE (exactly each,
// one less, and none or ample) the fused clause gives the general path's rows or error text; a
// budget below the pattern's matches fails there when every match is counted.
TEST(FusedDistinctHop, BudgetsAroundTheMatchCountGiveTheGeneralAnswer) {
  const match_test::Graph g = generated_graph();
  for (const auto backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    for (const char* query : kFused) {
      const std::uint64_t matches = match_count(*graph, query, false);
      const std::uint64_t kept = match_count(*graph, query, true);
      std::vector<std::optional<std::uint64_t>> budgets = {std::nullopt, 10 * matches + 100};
      // A budget of 0 refuses the one result row itself, under the name of the clause that made it.
      for (const std::uint64_t n : {matches, kept}) {
        if (n > 0) budgets.push_back(n);
        if (n > 1) budgets.push_back(n - 1);
      }
      for (const std::optional<std::uint64_t>& budget : budgets) {
        for (const bool parallel : {false, true}) {
          SCOPED_TRACE(std::string(query) + " / " + match_test::backend_name(backend) + " / " +
                       (budget ? std::to_string(*budget) : "no budget") +
                       (parallel ? " / parallel" : ""));
          const std::string general = run_text(*graph, query, false, parallel, budget);
          EXPECT_EQ(run_text(*graph, query, true, parallel, budget), general);
          if (budget && *budget < matches && every_match_counted(query)) {
            EXPECT_TRUE(general.starts_with("error: ")) << general;
          }
        }
      }
    }
  }
}

TEST(FusedDistinctHop, CountsTheNodesOnSomeMatch) {
  const match_test::Graph g = match_test::people_and_cities();
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(g, scan_test::Backend::Disk, dir);
  // KNOWS: 0→1, 0→2, 0→3, 1→2, 2→2, 0→1 again, 6→0; LIVES_IN: 1→7, 2→7, 3→8.
  EXPECT_EQ(run_text(*graph,
                     "MATCH (a:Person)-[:KNOWS]->(b:Person) RETURN count(DISTINCT a) AS a, "
                     "count(DISTINCT b) AS b, count(DISTINCT b.age) AS ages",
                     true, false),
            "a b ages | Int64(4) Int64(4) Int64(2) ");
  // Seven KNOWS edges, one of them a second 0 -> 1 and one the self-loop 2 -> 2.
  EXPECT_EQ(run_text(*graph,
                     "MATCH (a:Person)-[:KNOWS]->(b:Person) RETURN count(DISTINCT a) AS a, "
                     "count(*) AS pairs, count(b) AS b",
                     true, false),
            "a pairs b | Int64(4) Int64(7) Int64(7) ");
  EXPECT_EQ(run_text(*graph,
                     "MATCH (a:Person)-[:KNOWS]->(b:Person)-[:LIVES_IN]->(c:City) WHERE "
                     "a.name <> 'p0' RETURN count(DISTINCT a) AS a, count(DISTINCT b) AS b, "
                     "count(DISTINCT c) AS c",
                     true, false),
            "a b c | Int64(2) Int64(1) Int64(1) ");
  EXPECT_EQ(run_text(*graph, "MATCH (a:Person)-[:KNOWS]->(b:City) RETURN count(DISTINCT a) AS n",
                     true, false),
            "n | Int64(0) ");
}

TEST(FusedDistinctHop, LeavesOtherShapesToTheGeneralPath) {
  const match_test::Graph g = generated_graph();
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(g, scan_test::Backend::Memory, dir);
  for (const char* query : kNotFused) {
    SCOPED_TRACE(query);
    EXPECT_EQ(distinct_clause(fused_test::optimised(*graph, query)), nullptr);
  }
}

// Values of other kinds, nulls, missing properties, empty texts and texts that differ only in their
// Unicode form, on nodes kept in their own records.
TEST(FusedDistinctHop, CountsDistinctValuesAsTheAggregateDoes) {
  StableGraph slots;
  const std::vector<node_test::Props> props = {
      {{"v", Value::int64(1)}},
      {{"v", Value::float64(1.0)}},
      {{"v", Value::string("1")}},
      {{"v", Value::null()}},
      {},
      {{"v", Value::int64(1)}},
      {{"v", Value::boolean(true)}},
      {{"v", Value::string("1")}},
      {{"v", Value::string("")}},
      {{"v", Value::string("\u00e9")}},
      {{"v", Value::string("e\u0301")}},
      {{"v", Value::string("\u00e9")}},
      {{"v", Value::string("")}},
  };
  for (std::size_t i = 0; i < props.size(); ++i) {
    slots.add_node(node_test::own_record("T", props[i], Value::int64(static_cast<std::int64_t>(i)),
                                         Value::string("n" + std::to_string(i))));
  }
  slots.add_node(node_test::own_record("Hub", {}, Value::int64(99), Value::string("hub")));
  const auto hub = static_cast<std::uint32_t>(props.size());
  for (std::uint32_t i = 0; i < props.size(); ++i) {
    EXPECT_TRUE(slots.add_edge(hub, i, EdgeRecord{{}, InternedKey::of("HAS")}).has_value());
  }
  EXPECT_TRUE(slots.add_edge(hub, 0, EdgeRecord{{}, InternedKey::of("HAS")}).has_value());
  DirGraph graph = new_graph();
  graph.backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
  graph.type_index.live["T"] = {std::make_shared<const std::vector<std::uint32_t>>(
      std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})};
  graph.type_index.live["Hub"] = {
      std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{hub})};
  for (const char* name : {"T", "Hub", "HAS", "v"}) {
    EXPECT_TRUE(graph.interner.intern(name).has_value());
  }
  const std::string query =
      "MATCH (h:Hub)-[:HAS]->(t:T) RETURN count(DISTINCT t) AS nodes, count(DISTINCT t.v) AS "
      "values, count(DISTINCT t.missing) AS missing";
  ASSERT_NE(distinct_clause(fused_test::optimised(graph, query)), nullptr);
  const std::string general = run_text(graph, query, false, false);
  EXPECT_EQ(general, "nodes values missing | Int64(13) Int64(7) Int64(0) ");
  EXPECT_EQ(run_text(graph, query, true, false), general);
}

}  // namespace
}  // namespace fused_distinct_hop_tests
}  // namespace tarnel::engine::cypher
