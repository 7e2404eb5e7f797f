// A MATCH whose second pattern closes the two-hop path of its first (a triangle), end to end
// through the read entry on the memory, mapped and disk backends: the rows equal those of the
// same question asked with a fresh end node compared in the WHERE (which the general matcher
// answers), counts equal a count made straight from the edge list, and a pair of nodes joined
// through a shared hub is answered from the joining edges within a budget that the walk over the
// hub's pairs exceeds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/exec/match/sorted_rows.h"

namespace tarnel::engine::cypher {
namespace closed_triangle_query_tests {
namespace {

using match_test::Backend;

// Nine nodes: seven Person, two City (7, 8). R: a dense part among 0..4 with both directions,
// parallel edges 0 -> 1 (twice) and 1 -> 2 (twice), self-loops on 2 (two of them) and 3, a
// two-cycle 3 <-> 4, 5 -> 6; S: 0 -> 2, 1 -> 3, 2 -> 2, 4 -> 0, 6 -> 5. LIVES: every person to a
// city (0..3 to 7, 4..6 to 8). Person 1 and 3 are also Admin.
match_test::Graph dense() {
  match_test::Graph g;
  for (std::uint32_t i = 0; i < 7; ++i) {
    g.nodes.push_back({"Person", "p" + std::to_string(i), static_cast<std::int64_t>(20 + i)});
  }
  g.nodes.push_back({"City", "c7", 0});
  g.nodes.push_back({"City", "c8", 0});
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> r = {
      {0, 1}, {0, 1}, {1, 2}, {1, 2}, {0, 2}, {2, 0}, {2, 3}, {1, 3}, {0, 3}, {3, 0},
      {2, 2}, {2, 2}, {3, 3}, {3, 4}, {4, 3}, {2, 4}, {4, 1}, {5, 6}, {1, 0}};
  for (const auto& [s, t] : r) g.edges.push_back({s, t, "R", {}});
  for (const auto& [s, t] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {0, 2}, {1, 3}, {2, 2}, {4, 0}, {6, 5}}) {
    g.edges.push_back({s, t, "S", {}});
  }
  for (std::uint32_t i = 0; i < 7; ++i) g.edges.push_back({i, i < 4 ? 7u : 8u, "LIVES", {}});
  g.secondary = {{"Admin", {1, 3}}};
  return g;
}

using match_test::sorted_rows;

struct Case {
  const char* name;
  std::string closed;   // the second pattern ends at the first pattern's end
  std::string general;  // the same question through a fresh node compared in the WHERE
};

void expect_same_rows(const match_test::Graph& fixture, const std::vector<Case>& cases) {
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(fixture, backend, dir);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + c.name);
      ExecuteOptions options;
      options.parallel = true;
      auto closed = execute_read(*graph, c.closed, options);
      auto general = execute_read(*graph, c.general, options);
      ASSERT_TRUE(closed.has_value()) << fmt_engine_error(closed.error());
      ASSERT_TRUE(general.has_value()) << fmt_engine_error(general.error());
      EXPECT_EQ(sorted_rows(*closed), sorted_rows(*general));
      EXPECT_FALSE(general->rows.empty());
    }
  }
}

TEST(ClosedTriangleQueries, GiveTheRowsOfTheGeneralPattern) {
  const std::string names = " RETURN a.name AS a, b.name AS b, c.name AS c";
  expect_same_rows(
      dense(),
      {
          {"forward, parallel edges and self-loops",
           "MATCH (a)-[:R]->(b)-[:R]->(c), (a)-[:R]->(c)" + names,
           "MATCH (a)-[:R]->(b)-[:R]->(c), (a)-[:R]->(d) WHERE d = c" + names},
          {"closing edge written first", "MATCH (a)-[:R]->(c), (a)-[:R]->(b)-[:R]->(c)" + names,
           "MATCH (a)-[:R]->(d), (a)-[:R]->(b)-[:R]->(c) WHERE d = c" + names},
          {"closing edge against the path", "MATCH (a)-[:R]->(b)-[:R]->(c), (c)-[:R]->(a)" + names,
           "MATCH (a)-[:R]->(b)-[:R]->(c), (d)-[:R]->(a) WHERE d = c" + names},
          {"a shared middle", "MATCH (a)-[:R]->(b)<-[:R]-(c), (a)-[:S]->(c)" + names,
           "MATCH (a)-[:R]->(b)<-[:R]-(c), (a)-[:S]->(d) WHERE d = c" + names},
          {"three types", "MATCH (a)-[:R]->(b)-[:S]->(c), (c)<-[:R]-(a)" + names,
           "MATCH (a)-[:R]->(b)-[:S]->(c), (d)<-[:R]-(a) WHERE d = c" + names},
          {"type alternation", "MATCH (a)-[:R|S]->(b)-[:S|R]->(c), (a)-[:S]->(c)" + names,
           "MATCH (a)-[:R|S]->(b)-[:S|R]->(c), (a)-[:S]->(d) WHERE d = c" + names},
          {"labels on both patterns",
           "MATCH (a:Person)-[:R]->(b:Admin)-[:R]->(c:Person), (a)-[:R]->(c:Admin)" + names,
           "MATCH (a:Person)-[:R]->(b:Admin)-[:R]->(c:Person), (a)-[:R]->(d:Admin) WHERE d = c" +
               names},
          {"an anonymous middle",
           "MATCH (a)-[:R]->()-[:R]->(c), (a)-[:R]->(c) RETURN a.name AS a, c.name AS c",
           "MATCH (a)-[:R]->()-[:R]->(c), (a)-[:R]->(d) WHERE d = c RETURN a.name AS a, "
           "c.name AS c"},
          {"edge variables",
           "MATCH (a)-[x:R]->(b)-[y:R]->(c), (a)-[z:R]->(c) RETURN a.name AS a, id(x) AS x, "
           "id(y) AS y, id(z) AS z, startNode(z).name AS s",
           "MATCH (a)-[x:R]->(b)-[y:R]->(c), (a)-[z:R]->(d) WHERE d = c RETURN a.name AS a, "
           "id(x) AS x, id(y) AS y, id(z) AS z, startNode(z).name AS s"},
          {"a WHERE", "MATCH (a)-[:R]->(b)-[:R]->(c), (a)-[:R]->(c) WHERE a.age < c.age" + names,
           "MATCH (a)-[:R]->(b)-[:R]->(c), (a)-[:R]->(d) WHERE d = c AND a.age < c.age" + names},
          {"counted", "MATCH (a)-[:R]->(b)-[:R]->(c), (a)-[:R]->(c) RETURN count(*) AS n",
           "MATCH (a)-[:R]->(b)-[:R]->(c), (a)-[:R]->(d) WHERE d = c RETURN count(*) AS n"},
          {"grouped", "MATCH (a)-[:R]->(b)-[:R]->(c), (a)-[:R]->(c) RETURN a.name AS a, count(*)",
           "MATCH (a)-[:R]->(b)-[:R]->(c), (a)-[:R]->(d) WHERE d = c RETURN a.name AS a, "
           "count(*)"},
          {"pairs through a shared city",
           "MATCH (a)-[:LIVES]->(m:City)<-[:LIVES]-(b), (a)-[:R]->(b) RETURN count(DISTINCT m) "
           "AS m, count(*) AS n",
           "MATCH (a)-[:LIVES]->(m:City)<-[:LIVES]-(b), (a)-[:R]->(d) WHERE d = b RETURN "
           "count(DISTINCT m) AS m, count(*) AS n"},
          {"limited",
           "MATCH (a)-[:R]->(b)-[:R]->(c), (a)-[:R]->(c) WITH a LIMIT 3 RETURN count(*) AS n",
           "MATCH (a)-[:R]->(b)-[:R]->(c), (a)-[:R]->(d) WHERE d = c WITH a LIMIT 3 "
           "RETURN count(*) AS n"},
      });
}

// Triangles counted from the edge list: ordered triples of three distinct edges x→y, y→z, x→z.
std::int64_t naive_triangles(const match_test::Graph& g, const std::string& type) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < g.edges.size(); ++i) {
    for (std::size_t j = 0; j < g.edges.size(); ++j) {
      for (std::size_t k = 0; k < g.edges.size(); ++k) {
        const auto &e1 = g.edges[i], &e2 = g.edges[j], &e3 = g.edges[k];
        if (i == j || j == k || i == k || e1.type != type || e2.type != type || e3.type != type) {
          continue;
        }
        if (e1.target == e2.source && e3.source == e1.source && e3.target == e2.target) ++n;
      }
    }
  }
  return n;
}

TEST(ClosedTriangleQueries, CountEqualsTheEdgeListCount) {
  const match_test::Graph fixture = dense();
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(fixture, backend, dir);
    auto result = execute_read(
        *graph, "MATCH (a)-[:R]->(b)-[:R]->(c), (a)-[:R]->(c) RETURN count(*)", ExecuteOptions{});
    ASSERT_TRUE(result.has_value()) << fmt_engine_error(result.error());
    ASSERT_EQ(result->rows.size(), 1u);
    EXPECT_EQ(result->rows[0][0].as_int64(), naive_triangles(fixture, "R"));
  }
}

// 400 members of one club; member i follows member i + 1. Walking the club's pairs makes 160,000
// matches; the follow edges drive 399 intersections.
match_test::Graph club() {
  match_test::Graph g;
  for (std::uint32_t i = 0; i < 400; ++i) g.nodes.push_back({"Person", "p" + std::to_string(i), 0});
  g.nodes.push_back({"Club", "club", 0});
  for (std::uint32_t i = 0; i < 400; ++i) g.edges.push_back({i, 400, "MEMBER", {}});
  for (std::uint32_t i = 0; i + 1 < 400; ++i) g.edges.push_back({i, i + 1, "FOLLOWS", {}});
  return g;
}

TEST(ClosedTriangleQueries, PairsThroughAHubStartFromTheJoiningEdges) {
  const match_test::Graph fixture = club();
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(fixture, backend, dir);
    ExecuteOptions options;
    options.max_work_units = 20'000;
    auto result = execute_read(*graph,
                               "MATCH (a:Person)-[:MEMBER]->(m:Club)<-[:MEMBER]-(b:Person), "
                               "(a)-[:FOLLOWS]->(b) RETURN count(DISTINCT m) AS m, count(*) AS n",
                               options);
    ASSERT_TRUE(result.has_value()) << fmt_engine_error(result.error());
    ASSERT_EQ(result->rows.size(), 1u);
    EXPECT_EQ(result->rows[0][0].as_int64(), 1);
    EXPECT_EQ(result->rows[0][1].as_int64(), 399);
  }
}

}  // namespace
}  // namespace closed_triangle_query_tests
}  // namespace tarnel::engine::cypher
