// shortestPath and allShortestPaths through the read entry, on the memory, mapped and disk
// backends: the rows a query returns, with a WHERE on the path's MATCH, with other patterns in the
// same MATCH and with the rows of an earlier MATCH.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher {
namespace shortest_path_query_tests {
namespace {

using match_test::Backend;
using Texts = std::vector<std::string>;

// Names are "n<index>". X0 → 1 → 2 → Y3 by R (and a longer R way through 4, 5, 6); X7 → Y3 by
// two parallel R edges; Y3 -S-> 8; a 7-hop R chain X9 → ... → Y16; N17 is unconnected.
match_test::Graph fixture() {
  const std::vector<std::string> types{"X", "N", "N", "Y", "N", "N", "N", "X", "N",
                                       "X", "N", "N", "N", "N", "N", "N", "Y", "N"};
  match_test::Graph g;
  for (std::size_t i = 0; i < types.size(); ++i) {
    g.nodes.push_back({types[i], fmt::format("n{}", i), static_cast<std::int64_t>(i)});
  }
  const auto edge = [&g](std::uint32_t s, std::uint32_t t, const char* type) {
    g.edges.push_back({s, t, type, {}});
  };
  edge(0, 1, "R");
  edge(1, 2, "R");
  edge(2, 3, "R");
  edge(0, 4, "R");
  edge(4, 5, "R");
  edge(5, 6, "R");
  edge(6, 3, "R");
  edge(7, 3, "R");
  edge(7, 3, "R");
  edge(3, 8, "S");
  for (std::uint32_t i = 9; i < 16; ++i) edge(i, i + 1, "R");
  return g;
}

// The rows as "cell | cell" texts, sorted: a query's row order is not what these tests compare.
Texts sorted_rows(const DirGraph& graph, const std::string& text, ExecuteOptions options = {}) {
  auto result = execute_read(graph, text, options);
  if (!result) {
    const auto* execution = result.error().as<EngineError::CypherExecution>();
    return {"error: " + (execution ? execution->message : fmt_engine_error(result.error()))};
  }
  Texts out;
  for (const auto& row : result->rows) {
    std::string line;
    for (const Value& v : row) {
      line += (line.empty() ? "" : " | ") + format_value(v, kTimestampFormatSeconds);
    }
    out.push_back(line);
  }
  std::ranges::sort(out);
  return out;
}

constexpr char kColumns[] = " RETURN a.name, b.name, [n IN nodes(p) | n.name], p.length";

TEST(ShortestPathQuery, RowsOnEveryBackend) {
  struct Case {
    const char* name;
    std::string text;
    Texts expected;
  };
  const std::string cols = kColumns;
  const Case cases[] = {
      {"a 3-hop path",
       "MATCH p = shortestPath((a:X {name: 'n0'})-[:R*..5]->(b:Y {name: 'n3'}))" + cols,
       {"\"n0\" | \"n3\" | [\"n0\", \"n1\", \"n2\", \"n3\"] | 3"}},
      {"7 hops under *..5",
       "MATCH p = shortestPath((a:X {name: 'n9'})-[:R*..5]->(b:Y))" + cols,
       {"\"n9\" | \"n16\" | [\"n9\", \"n10\", \"n11\", \"n12\", \"n13\", \"n14\", \"n15\", "
        "\"n16\"] | 7"}},
      {"parallel edges: one shortest path",
       "MATCH p = shortestPath((a:X {name: 'n7'})-[:R*]->(b:Y))" + cols,
       {"\"n7\" | \"n3\" | [\"n7\", \"n3\"] | 1"}},
      {"parallel edges: every shortest path",
       "MATCH p = allShortestPaths((a:X {name: 'n7'})-[:R*]->(b:Y))" + cols,
       {"\"n7\" | \"n3\" | [\"n7\", \"n3\"] | 1", "\"n7\" | \"n3\" | [\"n7\", \"n3\"] | 1"}},
      {"incoming",
       "MATCH p = shortestPath((b:Y {name: 'n3'})<-[:R*]-(a:X {name: 'n0'}))" + cols,
       {"\"n0\" | \"n3\" | [\"n3\", \"n2\", \"n1\", \"n0\"] | 3"}},
      {"a WHERE on the path's MATCH keeps only the rows it passes",
       "MATCH p = shortestPath((a:X)-[:R*]->(b:Y)) WHERE a.name <> 'n9'" + cols,
       {"\"n0\" | \"n3\" | [\"n0\", \"n1\", \"n2\", \"n3\"] | 3",
        "\"n7\" | \"n3\" | [\"n7\", \"n3\"] | 1"}},
      {"another pattern of the same MATCH is joined",
       "MATCH p = shortestPath((a:X)-[:R*]->(b:Y), (b)-[:S]->(c)) RETURN a.name, c.name, p.length",
       {"\"n0\" | \"n8\" | 3", "\"n7\" | \"n8\" | 1"}},
      {"an earlier MATCH's rows form the pairs",
       "MATCH (a:X) WHERE a.name <> 'n7' MATCH p = shortestPath((a)-[*]-(b:Y))" + cols,
       {"\"n0\" | \"n3\" | [\"n0\", \"n1\", \"n2\", \"n3\"] | 3",
        "\"n9\" | \"n16\" | [\"n9\", \"n10\", \"n11\", \"n12\", \"n13\", \"n14\", \"n15\", "
        "\"n16\"] | 7"}},
      {"equal ends with a minimum of 0",
       "MATCH p = shortestPath((a:X {name: 'n0'})-[*0..2]-(b:X {name: 'n0'}))" + cols,
       {"\"n0\" | \"n0\" | [\"n0\"] | 0"}},
      {"no path", "MATCH p = shortestPath((a {name: 'n17'})-[*]-(b:Y))" + cols, {}},
  };
  const match_test::Graph g = fixture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Backend backend : match_test::kBackends) {
      SCOPED_TRACE(match_test::backend_name(backend));
      fixtures::FixtureDir dir;
      const auto graph = match_test::make_graph(g, backend, dir);
      EXPECT_EQ(sorted_rows(*graph, c.text), c.expected);
    }
  }
}

TEST(ShortestPathQuery, PairsCountAgainstTheBudget) {
  // Three X and two Y nodes: six pairs.
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(fixture(), Backend::Memory, dir);
  const std::string text = "MATCH p = shortestPath((a:X)-[:R*]->(b:Y)) RETURN p.length";
  ExecuteOptions options;
  options.max_work_units = 5;
  EXPECT_EQ(sorted_rows(*graph, text, options),
            Texts{"error: Query produced 6 rows while executing shortestPath, exceeding the "
                  "max_work_units budget of 5. Add a LIMIT clause or raise max_work_units."});
  options.max_work_units = 6;
  EXPECT_EQ(sorted_rows(*graph, text, options), (Texts{"1", "3", "7"}));
}

// An end or a start pinned by a value of the incoming row ({name: t}, WHERE b.name = t) is
// searched with that row's value: each row finds its own paths, as the same query with the value
// written as a literal does.
TEST(ShortestPathQuery, EndsPinnedByARowsValue) {
  struct Case {
    const char* name;
    std::string text;
    Texts expected;
  };
  const Case cases[] = {
      {"end by a map condition, two rows",
       "UNWIND ['n3', 'n16'] AS t MATCH p = shortestPath((a:X {name: 'n0'})-[:R*..10]->"
       "(b {name: t})) RETURN t, p.length",
       {"\"n3\" | 3"}},
      {"end by a map condition, rows from two starts",
       "UNWIND ['n3', 'n16'] AS t MATCH p = shortestPath((a:X)-[:R*]->(b:Y {name: t})) "
       "RETURN a.name, t, p.length",
       {"\"n0\" | \"n3\" | 3", "\"n7\" | \"n3\" | 1", "\"n9\" | \"n16\" | 7"}},
      {"end by WHERE",
       "UNWIND ['n3', 'n8'] AS t MATCH p = shortestPath((a:X {name: 'n0'})-[*]->(b)) "
       "WHERE b.name = t RETURN t, p.length",
       {"\"n3\" | 3", "\"n8\" | 4"}},
      {"end by a value of WITH",
       "WITH 'n3' AS t MATCH p = shortestPath((a:X {name: 'n0'})-[:R*]->(b:Y {name: t})) "
       "RETURN t, p.length",
       {"\"n3\" | 3"}},
      {"end by a property read through WITH",
       "MATCH (x {name: 'n16'}) WITH x.name AS t MATCH p = shortestPath((a:X)-[:R*]->"
       "(b {name: t})) RETURN a.name, t, p.length",
       {"\"n9\" | \"n16\" | 7"}},
      {"start by a map condition",
       "UNWIND ['n0', 'n7'] AS s MATCH p = shortestPath((a {name: s})-[:R*]->(b:Y {name: 'n3'})) "
       "RETURN s, p.length",
       {"\"n0\" | 3", "\"n7\" | 1"}},
      {"start and end by map conditions",
       "UNWIND [['n0', 'n3'], ['n9', 'n16'], ['n0', 'n16']] AS e WITH e[0] AS s, e[1] AS t "
       "MATCH p = shortestPath((a {name: s})-[:R*]->(b {name: t})) RETURN a.name, b.name, "
       "p.length",
       {"\"n0\" | \"n3\" | 3", "\"n9\" | \"n16\" | 7"}},
      {"every shortest path to a row's value",
       "UNWIND ['n3'] AS t MATCH p = allShortestPaths((a:X {name: 'n7'})-[:R*]->(b {name: t})) "
       "RETURN t, p.length",
       {"\"n3\" | 1", "\"n3\" | 1"}},
      {"every shortest path, end by WHERE",
       "UNWIND ['n3', 'n6'] AS t MATCH p = allShortestPaths((a:X {name: 'n0'})-[:R*]-(b)) "
       "WHERE b.name = t RETURN t, p.length",
       {"\"n3\" | 3", "\"n6\" | 3"}},
      {"a row value no node has",
       "UNWIND ['nobody'] AS t MATCH p = shortestPath((a:X)-[:R*]->(b {name: t})) RETURN t",
       {}},
  };
  const match_test::Graph g = fixture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Backend backend : match_test::kBackends) {
      SCOPED_TRACE(match_test::backend_name(backend));
      fixtures::FixtureDir dir;
      const auto graph = match_test::make_graph(g, backend, dir);
      EXPECT_EQ(sorted_rows(*graph, c.text), c.expected);
    }
  }
}

// A hub joined to every node of a wide, layered graph: every search from it walks thousands of
// nodes, and all of them together run far past a deadline of a few milliseconds. The query ends
// with the time-out text instead of counting on with searches that found nothing in time.
TEST(ShortestPathQuery, SearchesPastTheDeadlineEndTheQuery) {
  constexpr std::uint32_t kLayers = 12;
  constexpr std::uint32_t kWidth = 300;  // 3,600 searches: fewer than the row loop's stride
  match_test::Graph g;
  g.nodes.push_back({"Hub", "hub", 0});
  for (std::uint32_t i = 0; i < kLayers * kWidth; ++i) {
    g.nodes.push_back({"N", fmt::format("n{}", i), static_cast<std::int64_t>(i)});
  }
  const auto node = [](std::uint32_t layer, std::uint32_t at) { return 1 + layer * kWidth + at; };
  for (std::uint32_t at = 0; at < kWidth; ++at) g.edges.push_back({0, node(0, at), "R", {}});
  for (std::uint32_t layer = 0; layer + 1 < kLayers; ++layer) {
    for (std::uint32_t at = 0; at < kWidth; ++at) {
      for (std::uint32_t step = 0; step < 3; ++step) {
        g.edges.push_back({node(layer, at), node(layer + 1, (at + step * 7) % kWidth), "R", {}});
      }
    }
  }
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(g, Backend::Memory, dir);
  ExecuteOptions options;
  options.deadline = Deadline::after_ms(5);
  for (const char* search : {"allShortestPaths", "shortestPath"}) {
    SCOPED_TRACE(search);
    const std::string text =
        fmt::format("MATCH (a:Hub), (b:N) MATCH p = {}((a)-[*]-(b)) RETURN count(p)", search);
    options.deadline = Deadline::after_ms(5);
    const Texts rows = sorted_rows(*graph, text, options);
    ASSERT_EQ(rows.size(), 1U);
    // The time-out text may end with the elapsed time.
    EXPECT_TRUE(rows.front().starts_with("error: " + std::string(kQueryTimeoutText))) << rows[0];
  }
}

}  // namespace
}  // namespace shortest_path_query_tests
}  // namespace tarnel::engine::cypher
