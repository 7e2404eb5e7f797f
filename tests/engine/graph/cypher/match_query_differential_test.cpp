// MATCH and OPTIONAL MATCH queries end to end, through the read entry, against themselves: one
// fixture graph opened on the memory, mapped and disk backends gives the same rows (as
// multisets), and a join large enough to run its hops on the query pool gives the rows of the
// sequential run. ctest runs this suite again under TARNEL_QUERY_THREADS=1 and =4.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/exec/match/sorted_rows.h"

namespace tarnel::engine::cypher {
namespace match_query_differential_tests {
namespace {

using match_test::Backend;

// Eight people in a KNOWS ring with two parallel shortcuts 0→2 and a self-loop on 3, four cities,
// every person LIVES_IN one; person 5 is also a Mayor.
match_test::Graph town() {
  match_test::Graph g;
  for (std::uint32_t i = 0; i < 8; ++i) {
    g.nodes.push_back({"Person", "p" + std::to_string(i), static_cast<std::int64_t>(20 + i)});
  }
  for (std::uint32_t i = 8; i < 12; ++i) g.nodes.push_back({"City", "c" + std::to_string(i), 0});
  for (std::uint32_t i = 0; i < 8; ++i) g.edges.push_back({i, (i + 1) % 8, "KNOWS", {}});
  g.edges.push_back({0, 2, "KNOWS", {}});
  g.edges.push_back({0, 2, "KNOWS", {}});
  g.edges.push_back({3, 3, "KNOWS", {}});
  for (std::uint32_t i = 0; i < 8; ++i) g.edges.push_back({i, 8 + i % 4, "LIVES_IN", {}});
  g.secondary = {{"Mayor", {5}}};
  return g;
}

using match_test::sorted_rows;

std::string error_text(const EngineError& e) { return fmt_engine_error(e); }

// The list literal [from, ..., to].
std::string numbers(int from, int to) {
  std::string out = "[";
  for (int i = from; i <= to; ++i) out += (i == from ? "" : ", ") + std::to_string(i);
  return out + "]";
}

TEST(MatchQueryDifferential, BackendsGiveTheSameRows) {
  const std::vector<std::string> queries = {
      "MATCH (a:Person)-[:KNOWS]->(b) RETURN a.name AS a, b.name AS b",
      "MATCH (a:Person)-[r:KNOWS]-(b:Person) WHERE a.age > 23 RETURN a.name AS a, b.name AS b",
      "MATCH (a)-[:LIVES_IN]->(c:City) RETURN c.name AS c, count(*) AS n",
      "MATCH (a:Person)-[:KNOWS*1..3]->(b) RETURN a.name AS a, count(b) AS n",
      "MATCH (a:Person), (c:City) WHERE a.age < 22 RETURN a.name AS a, c.name AS c",
      "MATCH (a)-[r:KNOWS]->(b), (b)-[s:KNOWS]->(c) RETURN a.name AS a, c.name AS c",
      "MATCH (a:Mayor) MATCH (a)-[:LIVES_IN]->(c) RETURN a.name AS a, c.name AS c",
      "MATCH (c:City) OPTIONAL MATCH (c)<-[:LIVES_IN]-(p:Person) WHERE p.age > 25 "
      "RETURN c.name AS c, p.name AS p",
      "OPTIONAL MATCH (n:Nobody) RETURN n",
      "MATCH p = (a:Person)-[:KNOWS]->(b)-[:LIVES_IN]->(c) RETURN p, a.name AS a, c.name AS c",
      "MATCH p = (a:City)<-[:LIVES_IN]-(b)-[:KNOWS*0..2]->(c) RETURN p, c.name AS c",
      "UNWIND " + numbers(20, 27) + " AS x MATCH (p:Person {age: x}) RETURN x, p.name AS p",
      "UNWIND " + numbers(1, 80) + " AS x MATCH (p:Person {age: x}) RETURN x, p.name AS p",
      "MATCH (a:Person) WITH a ORDER BY a.age DESC LIMIT 3 MATCH (a)-[:KNOWS]->(b) "
      "RETURN a.name AS a, b.name AS b",
  };
  std::map<std::string, std::vector<std::string>> memory;
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(town(), backend, dir);
    for (const std::string& query : queries) {
      SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + query);
      ExecuteOptions options;
      options.parallel = true;
      auto result = execute_read(*graph, query, options);
      ASSERT_TRUE(result.has_value()) << error_text(result.error());
      const std::vector<std::string> rows = sorted_rows(*result);
      if (backend == Backend::Memory) {
        EXPECT_FALSE(rows.empty());
        memory[query] = rows;
      } else {
        EXPECT_EQ(rows, memory[query]);
      }
    }
  }
}

// A ring of 9,000 nodes: the hop of every start node runs on the query pool.
match_test::Graph ring() {
  match_test::Graph g;
  constexpr std::uint32_t kNodes = 9'000;
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    g.nodes.push_back({"N", "n" + std::to_string(i), static_cast<std::int64_t>(i % 7)});
  }
  for (std::uint32_t i = 0; i < kNodes; ++i) g.edges.push_back({i, (i + 1) % kNodes, "R", {}});
  return g;
}

TEST(MatchQueryDifferential, PoolRunsGiveTheSequentialRows) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(ring(), Backend::Memory, dir);
  const std::string query =
      "MATCH (a)-[:R]->(b)-[:R]->(c) WHERE c.age = 3 RETURN a.name AS a, c.name AS c";
  ExecuteOptions sequential;
  auto one = execute_read(*graph, query, sequential);
  ASSERT_TRUE(one.has_value()) << error_text(one.error());
  ExecuteOptions parallel;
  parallel.parallel = true;
  auto many = execute_read(*graph, query, parallel);
  ASSERT_TRUE(many.has_value()) << error_text(many.error());
  EXPECT_EQ(one->rows.size(), 9'000u / 7 + 1);
  ASSERT_EQ(one->rows.size(), many->rows.size());
  for (std::size_t i = 0; i < one->rows.size(); ++i) {
    EXPECT_EQ(format_value(one->rows[i][0], ""), format_value(many->rows[i][0], ""));
  }
}

// The ring with back edges i+1 -> i at every third node, one of them doubled at every fifteenth:
// a count of a 9,000-node frontier counts its last hop on the query pool.
match_test::Graph ring_with_back_edges() {
  match_test::Graph g = ring();
  const auto n = static_cast<std::uint32_t>(g.nodes.size());
  for (std::uint32_t i = 0; i < n; i += 3) {
    g.edges.push_back({(i + 1) % n, i, "R", {}});
    if (i % 15 == 0) g.edges.push_back({(i + 1) % n, i, "R", {}});
  }
  return g;
}

TEST(MatchQueryDifferential, PoolCountsGiveTheCountOfTheRows) {
  struct Case {
    const char* name;
    std::string match;
    std::int64_t expected;
  };
  // 9,000 ring edges and 3,000 + 600 back edges: a back edge's node pair has a ring edge the
  // other way, and a ring edge at every third node has one or two back edges.
  const std::vector<Case> cases = {
      {"exists back", "MATCH (a)-[:R]->(b) WHERE EXISTS { (b)-[:R]->(a) }", 3'000 + 3'600},
      {"not exists back", "MATCH (a:N)-[:R]->(b:N) WHERE NOT EXISTS { (b)-[:R]->(a) }", 6'000},
      {"two-cycles", "MATCH (a)-[:R]->(b)-[:R]->(a)", 2 * 3'600},
  };
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(ring_with_back_edges(), backend, dir);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + c.name);
      ExecuteOptions options;
      auto counted = execute_read(*graph, c.match + " RETURN count(*) AS n", options);
      auto rows = execute_read(*graph, c.match + " RETURN count(*) + 0 AS n", options);
      ASSERT_TRUE(counted.has_value()) << error_text(counted.error());
      ASSERT_TRUE(rows.has_value()) << error_text(rows.error());
      ASSERT_EQ(counted->rows.size(), 1u);
      ASSERT_EQ(rows->rows.size(), 1u);
      EXPECT_EQ(counted->rows[0][0].as_int64(), c.expected);
      EXPECT_EQ(rows->rows[0][0].as_int64(), c.expected);
    }
  }
}

}  // namespace
}  // namespace match_query_differential_tests
}  // namespace tarnel::engine::cypher
