// A CALL that opens its query and feeds RETURN ... ORDER BY ... LIMIT passes its rows through the
// top-k as they are made: the answers, ties in arrival order included, equal those of the same
// CALL joined to one row before it (its rows made whole first), on every backend.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/procedures/procedure_test_graph.h"

namespace tarnel::engine::cypher {
namespace call_top_k_stream_tests {
namespace {

using match_test::Backend;
using Texts = std::vector<std::string>;

Texts rows_of(const DirGraph& graph, const std::string& text, const ExecuteOptions& options = {}) {
  return procedure_test::rows_of(graph, text, options, true);
}

// Nodes with repeated names and ages, a symmetric cycle (equal scores), a star and a self-loop.
match_test::Graph graph_of(std::uint32_t nodes) {
  match_test::Graph g;
  for (std::uint32_t i = 0; i < nodes; ++i) {
    g.nodes.push_back({i % 3 == 0 ? "A" : "B", fmt::format("n{}", i % 5), std::int64_t{i % 4}});
  }
  for (std::uint32_t i = 0; i + 1 < nodes; i += 2) g.edges.push_back({i, i + 1, "R", {}});
  for (std::uint32_t i = 3; i < nodes; i += 3) g.edges.push_back({i, 0, "R", {}});
  if (nodes > 2) g.edges.push_back({2, 2, "R", {}});
  return g;
}

void expect_streamed_as_joined(const DirGraph& graph, const std::string& call,
                               const std::string& tail) {
  const Texts streamed = rows_of(graph, fmt::format("CALL {} {}", call, tail));
  const Texts joined =
      rows_of(graph, fmt::format("UNWIND [0] AS joined_to CALL {} {}", call, tail));
  SCOPED_TRACE(call + " " + tail);
  EXPECT_EQ(streamed, joined);
  EXPECT_FALSE(!streamed.empty() && streamed.front().starts_with("error: ")) << streamed.front();
}

constexpr const char* kCalls[] = {
    "pagerank() YIELD node, score AS v",
    "pagerank({node_type: 'B'}) YIELD node, score AS v",
    "connected_components() YIELD node, component AS v",
    "k_core() YIELD node, coreness AS v",
    "degree_centrality() YIELD node, score AS v",
};

constexpr const char* kTails[] = {
    "RETURN node.name AS name, v ORDER BY v DESC LIMIT 3",
    "RETURN node.name AS name, v ORDER BY v LIMIT 1",
    "RETURN node.name AS name, v ORDER BY v DESC, name LIMIT 4",
    "RETURN node.name AS name, v ORDER BY v DESC LIMIT 0",
    "RETURN node.name AS name, v ORDER BY v DESC LIMIT 1000",
    "RETURN node.name AS name, v ORDER BY v DESC SKIP 2 LIMIT 3",
    "RETURN DISTINCT v ORDER BY v DESC LIMIT 2",
    "RETURN node, v ORDER BY node.age DESC, v LIMIT 5",
    "RETURN node.missing AS m, v ORDER BY m, v DESC LIMIT 3",
    "RETURN id(node) AS i, v ORDER BY CASE WHEN v > 0 THEN 0.0 / 0.0 ELSE v END, i LIMIT 4",
    "RETURN node.name AS name ORDER BY node.name DESC, v LIMIT 3",
    "WHERE v > 0 RETURN node.name AS name, v ORDER BY v DESC LIMIT 3",
    "WHERE v > 0 RETURN node.name AS name, v ORDER BY v DESC LIMIT 0",
    "WHERE node.missing > 1 RETURN node.name AS name, v ORDER BY v DESC LIMIT 2",
    "WHERE node.age >= 2 OR v IS NULL RETURN node.name AS name, v ORDER BY v, name LIMIT 4",
    "WHERE v >= 0 AND id(node) <> 101 RETURN id(node) AS i, v ORDER BY v DESC LIMIT 3",
};

// Conditions and sort keys that fail on some rows: the first error of the WHERE over every row
// comes before any sort key's.
constexpr const char* kFailingTails[] = {
    "WHERE toInteger(node.age) / (id(node) - 104) >= 0 RETURN id(node) AS i ORDER BY v LIMIT 2",
    "WHERE v >= 0 RETURN id(node) AS i ORDER BY 1 / (id(node) - 102) LIMIT 2",
    "WHERE 1 / (id(node) - 106) >= -5 RETURN id(node) AS i ORDER BY 1 / (id(node) - 102) LIMIT 2",
    "WHERE 1 / (id(node) - 106) >= -5 RETURN id(node) AS i ORDER BY 1 / (id(node) - 102) LIMIT 0",
};

TEST(CallTopKStream, RowsEqualThoseOfTheWholeCall) {
  for (const std::uint32_t nodes : {0u, 1u, 9u, 40u}) {
    SCOPED_TRACE(nodes);
    for (const Backend backend : match_test::kBackends) {
      SCOPED_TRACE(match_test::backend_name(backend));
      fixtures::FixtureDir dir;
      const auto graph = match_test::make_graph(graph_of(nodes), backend, dir);
      for (const char* call : kCalls) {
        for (const char* tail : kTails) expect_streamed_as_joined(*graph, call, tail);
        for (const char* tail : kFailingTails) {
          const Texts streamed = rows_of(*graph, fmt::format("CALL {} {}", call, tail));
          SCOPED_TRACE(tail);
          EXPECT_EQ(streamed,
                    rows_of(*graph, fmt::format("UNWIND [0] AS joined_to CALL {} {}", call, tail)));
        }
      }
    }
  }
}

TEST(CallTopKStream, KeepsTiesInArrivalOrder) {
  // Two cycles of two: every score ties, so the rows are the first ones the CALL makes.
  match_test::Graph g;
  for (std::uint32_t i = 0; i < 4; ++i) g.nodes.push_back({"A", fmt::format("n{}", i), 0});
  g.edges = {{0, 1, "R", {}}, {1, 0, "R", {}}, {2, 3, "R", {}}, {3, 2, "R", {}}};
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(g, Backend::Memory, dir);
  EXPECT_EQ(rows_of(*graph,
                    "CALL pagerank() YIELD node, score RETURN node.name AS name "
                    "ORDER BY score DESC LIMIT 3"),
            (Texts{"\"n0\"", "\"n1\"", "\"n2\""}));
}

TEST(CallTopKStream, StopsAtTheDeadline) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(graph_of(9), Backend::Memory, dir);
  procedure_test::expect_stopped_at_deadline(
      *graph, "CALL pagerank() YIELD node, score RETURN node.name ORDER BY score LIMIT 2");
}

}  // namespace
}  // namespace call_top_k_stream_tests
}  // namespace tarnel::engine::cypher
