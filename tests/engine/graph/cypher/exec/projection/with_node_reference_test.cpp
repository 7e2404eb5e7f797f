// A WITH that passes a node variable on under its own name keeps the row's node binding instead
// of a node value: every later clause must give the rows it gives when the WITH carries the node
// as a value (the node renamed on the way, which takes the value path), on every backend.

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
namespace with_node_reference_tests {
namespace {

using match_test::Backend;
using Texts = std::vector<std::string>;

Texts rows_of(const DirGraph& graph, const std::string& text, const ExecuteOptions& options = {}) {
  return procedure_test::rows_of(graph, text, options, true);
}

// Ten nodes of two types with repeated names and ages (ties), a cycle, a star and an isolated
// node.
match_test::Graph tied_graph() {
  match_test::Graph g;
  for (std::uint32_t i = 0; i < 10; ++i) {
    g.nodes.push_back({i % 3 == 0 ? "A" : "B", fmt::format("n{}", i % 4), std::int64_t{i % 3}});
  }
  for (const auto& [s, t] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {0, 1}, {1, 2}, {2, 0}, {3, 4}, {3, 5}, {3, 6}, {6, 7}, {7, 6}, {8, 8}}) {
    g.edges.push_back({s, t, "R", {}});
  }
  return g;
}

// `head` binds `node` and `v`; `tail` reads them after a WITH. The kept binding against the value
// that the renamed node takes through a first WITH.
void expect_kept_as_value(const DirGraph& graph, const std::string& head, const std::string& tail) {
  const Texts kept = rows_of(graph, fmt::format("{} WITH node, v {}", head, tail));
  const Texts valued = rows_of(
      graph, fmt::format("{} WITH node AS carried, v WITH carried AS node, v {}", head, tail));
  SCOPED_TRACE(head + " | " + tail);
  EXPECT_EQ(kept, valued);
  EXPECT_FALSE(!kept.empty() && kept.front().starts_with("error: ")) << kept.front();
}

constexpr const char* kHeads[] = {
    "CALL pagerank() YIELD node, score AS v",
    "CALL connected_components() YIELD node, component AS v",
    "CALL k_core() YIELD node, coreness AS v",
    "MATCH (node) WITH node, node.age AS v",
    "MATCH (node:B) OPTIONAL MATCH (node)-[:R]->(m:A) WITH node, m.age AS v",
};

constexpr const char* kTails[] = {
    "WHERE v > 0.05 RETURN count(*) AS n",
    "RETURN node",
    "RETURN node.name AS name, v ORDER BY v DESC LIMIT 4",
    "RETURN node.name AS name, v ORDER BY v DESC, name SKIP 2 LIMIT 3",
    "RETURN node.name AS name, v ORDER BY v LIMIT 0",
    "ORDER BY v DESC, node.name LIMIT 3 RETURN node.name AS name, node.age AS age",
    "WHERE node.missing IS NULL RETURN node.missing AS m, node.age AS a, v",
    "RETURN DISTINCT node.name AS name ORDER BY name",
    "WITH DISTINCT node RETURN node.name AS name, id(node) AS i",
    "RETURN node.name AS name, count(*) AS n ORDER BY n DESC, name",
    "RETURN v, collect(node.name) AS names ORDER BY v",
    "RETURN labels(node) AS l, id(node) AS i, v",
    "MATCH (node)-[:R]->(other) RETURN node.name AS a, other.name AS b, v",
    "OPTIONAL MATCH (node)<-[:R]-(other) RETURN id(node) AS a, other.name AS b",
    "WITH node, v WHERE v IS NOT NULL RETURN min(node.name) AS lo, max(v) AS hi",
    "WITH node AS x, v RETURN x.name AS name, v",
    "WITH node, node.name AS node_name, v RETURN node_name, node.age AS a",
    "RETURN collect(node) AS nodes",
    "UNWIND [1, 2] AS k RETURN node.name AS name, k, v ORDER BY name, k LIMIT 5",
    "CALL { WITH node RETURN node.age AS inner_age } RETURN inner_age, v",
};

TEST(WithNodeReference, LaterClausesGiveTheRowsOfTheNodeValue) {
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(tied_graph(), backend, dir);
    for (const char* head : kHeads) {
      for (const char* tail : kTails) expect_kept_as_value(*graph, head, tail);
    }
  }
}

TEST(WithNodeReference, ManyRowsGiveTheRowsOfTheNodeValue) {
  // Past the parallel projection's threshold, on every backend.
  match_test::Graph big;
  for (std::uint32_t i = 0; i < 6'000; ++i) {
    big.nodes.push_back({i % 2 == 0 ? "A" : "B", fmt::format("n{}", i % 700), std::int64_t{i % 9}});
  }
  for (std::uint32_t i = 1; i < 6'000; ++i) big.edges.push_back({i, (i - 1) / 2, "R", {}});
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(big, backend, dir);
    const std::string head = "CALL pagerank() YIELD node, score AS v";
    expect_kept_as_value(*graph, head, "WHERE v > 0.0002 RETURN count(*) AS n");
    expect_kept_as_value(*graph, head, "RETURN node.name AS name, v ORDER BY v DESC LIMIT 10");
    expect_kept_as_value(*graph, head, "RETURN node.age AS a, count(*) AS n ORDER BY a");
  }
}

TEST(WithNodeReference, StopsAtTheDeadline) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(tied_graph(), Backend::Memory, dir);
  procedure_test::expect_stopped_at_deadline(
      *graph, "CALL pagerank() YIELD node, score WITH node, score RETURN node.name");
}

}  // namespace
}  // namespace with_node_reference_tests
}  // namespace tarnel::engine::cypher
