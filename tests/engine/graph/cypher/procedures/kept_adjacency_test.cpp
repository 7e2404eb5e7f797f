// The algorithm calls that keep their adjacency with the graph (PageRank, k-core) answer a query
// the same whether it is the graph's first call or a later one on the same or another scope: the
// rows of every query on one graph, asked twice between the others, equal those of a graph opened
// for that query alone, on every backend, for whole rows, aggregates and ORDER BY with LIMIT.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/procedures/procedure_test_graph.h"

namespace tarnel::engine::cypher {
namespace kept_adjacency_tests {
namespace {

using match_test::Backend;
using Texts = std::vector<std::string>;

// 30 nodes of types A and B over R and S edges, with parallel edges, self-loops, a hub and nodes
// without out-edges; some nodes have no `age` (it is null for them) and B's `name` is a number.
match_test::Graph mixed_graph() {
  match_test::Graph g;
  for (std::uint32_t i = 0; i < 30; ++i) {
    g.nodes.push_back({i % 3 == 0 ? "B" : "A", fmt::format("n{}", i), i});
  }
  for (std::uint32_t i = 0; i < 30; ++i) {
    if (i % 5 != 4) g.edges.push_back({i, (i * 7 + 3) % 30, "R", {}});
    if (i % 4 == 0) g.edges.push_back({i, i, "R", {}});
    if (i % 2 == 0) g.edges.push_back({i, 1, "S", {}});
    if (i % 6 == 0) g.edges.push_back({i, (i + 1) % 30, "S", {}});
  }
  return g;
}

Texts rows_of(const DirGraph& graph, const std::string& text) {
  return procedure_test::rows_of(graph, text, {}, true);
}

TEST(KeptAdjacency, LaterCallsAnswerAsAFreshGraph) {
  const std::vector<std::string> calls = {
      "pagerank()",
      "pagerank({connection_types: ['R']})",
      "pagerank({node_type: 'A'})",
      "pagerank({node_type: 'A', connection_types: ['S']})",
      "pagerank({node_type: 'Missing'})",
      "k_core()",
      "k_core({node_type: 'B'})",
      "k_core({relationship: 'S'})",
      "k_core({node_type: ['A', 'B'], relationship: ['R']})",
      "connected_components({relationship: 'S'})",
  };
  std::vector<std::string> queries;
  for (const std::string& call : calls) {
    const std::string value = call.starts_with("pagerank") ? "score"
                              : call.starts_with("k_core") ? "coreness"
                                                           : "component";
    queries.push_back(
        fmt::format("CALL {} YIELD node, {} RETURN node.name AS n, {} AS v", call, value, value));
    queries.push_back(
        fmt::format("CALL {} YIELD node, {} RETURN count(*) AS n, sum({}) AS s, max({}) AS hi",
                    call, value, value, value));
    queries.push_back(fmt::format(
        "CALL {} YIELD node, {} RETURN node.name AS n, node.age AS age, {} AS v ORDER BY v "
        "DESC, n LIMIT 4",
        call, value, value));
  }
  const match_test::Graph g = mixed_graph();
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    std::vector<Texts> fresh;
    for (const std::string& query : queries) {
      fixtures::FixtureDir dir;
      const auto graph = match_test::make_graph(g, backend, dir);
      fresh.push_back(rows_of(*graph, query));
      // Only the unknown type's whole rows are none.
      if (query.find("Missing") == std::string::npos) {
        EXPECT_FALSE(fresh.back().empty()) << query;
      }
    }
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    for (int round = 0; round < 2; ++round) {
      for (std::size_t q = 0; q < queries.size(); ++q) {
        SCOPED_TRACE(queries[q]);
        EXPECT_EQ(rows_of(*graph, queries[q]), fresh[q]);
      }
    }
  }
}

}  // namespace
}  // namespace kept_adjacency_tests
}  // namespace tarnel::engine::cypher
