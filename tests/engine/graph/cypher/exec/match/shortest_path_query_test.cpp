// shortestPath and allShortestPaths through the read entry, on the memory, mapped and disk
// backends: the rows a query returns, with a WHERE on the path's MATCH, with other patterns in the
// same MATCH and with the rows of an earlier MATCH.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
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

}  // namespace
}  // namespace shortest_path_query_tests
}  // namespace tarnel::engine::cypher
