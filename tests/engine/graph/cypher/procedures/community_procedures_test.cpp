// CALL louvain, leiden (and their aliases) and label_propagation through the query entry: rows per
// node or per node and level, the configuration keys, the scope, every storage backend, and the
// stop on the deadline inside the algorithm.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/procedures/procedure_test_graph.h"

namespace tarnel::engine::cypher {
namespace community_procedures_tests {
namespace {

using match_test::Backend;
using Texts = std::vector<std::string>;
using procedure_test::rows_of;

// Two triangles of A nodes, n0-n1-n2 and n3-n4-n5 (the second by S edges), and n6 of type B
// joined to n5 by an R edge of weight -1. Node i has age i; the triangles' edges weigh 4.
match_test::Graph fixture() {
  match_test::Graph g;
  for (std::int64_t i = 0; i < 7; ++i) {
    g.nodes.push_back({i < 6 ? "A" : "B", fmt::format("n{}", i), i});
  }
  for (const auto& [s, t] : {std::pair{0u, 1u}, {1u, 2u}, {2u, 0u}}) {
    g.edges.push_back({s, t, "R", {{"w", Value::float64(4.0)}}});
  }
  for (const auto& [s, t] : {std::pair{3u, 4u}, {4u, 5u}, {5u, 3u}}) {
    g.edges.push_back({s, t, "S", {{"w", Value::int64(4)}}});
  }
  g.edges.push_back({5, 6, "R", {{"w", Value::float64(-1.0)}}});
  return g;
}

TEST(CommunityProcedures, RowsOnEveryBackend) {
  struct Case {
    const char* name;
    std::string text;
    Texts expected;
  };
  const Texts triangles_and_pendant = {"\"n0\" | 0", "\"n1\" | 0", "\"n2\" | 0", "\"n3\" | 1",
                                       "\"n4\" | 1", "\"n5\" | 1", "\"n6\" | 1"};
  const Texts pendant_apart = {"\"n0\" | 0", "\"n1\" | 0", "\"n2\" | 0", "\"n3\" | 1",
                               "\"n4\" | 1", "\"n5\" | 1", "\"n6\" | 2"};
  const Case cases[] = {
      {"louvain", "CALL louvain() YIELD node, community RETURN node.name, community",
       triangles_and_pendant},
      {"leiden under its alias",
       "CALL leiden_communities() YIELD node, community RETURN node.name, community",
       triangles_and_pendant},
      {"label propagation",
       "CALL label_propagation() YIELD node, community RETURN node.name, community",
       triangles_and_pendant},
      // The negative pendant edge no longer pays for joining.
      {"weighted",
       "CALL louvain({weight_property: 'w'}) YIELD node, community "
       "RETURN node.name, community",
       pendant_apart},
      {"a weight property that is no text is ignored",
       "CALL louvain({weight_property: 3}) YIELD node, community RETURN node.name, community",
       triangles_and_pendant},
      {"a high resolution splits everything",
       "CALL louvain_communities({resolution: 10}) YIELD community RETURN count(DISTINCT "
       "community)",
       {"7"}},
      {"connection types",
       "CALL leiden({connection_types: ['S']}) YIELD node, community "
       "RETURN node.name, community",
       {"\"n0\" | 0", "\"n1\" | 1", "\"n2\" | 2", "\"n3\" | 3", "\"n4\" | 3", "\"n5\" | 3",
        "\"n6\" | 4"}},
      {"scoped by node type",
       "CALL louvain({node_type: 'B'}) YIELD node, community RETURN node.name, community",
       {"\"n6\" | 0"}},
      {"scoped by a where condition",
       "CALL label_propagation({where: 'n.age >= 4'}) YIELD node, community AS c "
       "RETURN node.name, c",
       {"\"n4\" | 0", "\"n5\" | 0", "\"n6\" | 0"}},
      {"no sweep",
       "CALL label_propagation({max_iterations: 0}) YIELD community "
       "RETURN collect(community)",
       {"[0, 1, 2, 3, 4, 5, 6]"}},
      {"a scope without nodes gives no rows",
       "CALL leiden({where: 'n.age > 100'}) YIELD node RETURN count(*)",
       {"0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Backend backend : match_test::kBackends) {
      SCOPED_TRACE(match_test::backend_name(backend));
      fixtures::FixtureDir dir;
      const auto graph = match_test::make_graph(fixture(), backend, dir);
      EXPECT_EQ(rows_of(*graph, c.text), c.expected);
    }
  }
}

TEST(CommunityProcedures, YieldingTheLevelGivesOneRowPerNodeAndLevel) {
  // A ring of six unit triangles: level 0 finds the triangles, level 1 joins them in pairs.
  match_test::Graph g;
  for (std::int64_t i = 0; i < 18; ++i) g.nodes.push_back({"A", fmt::format("n{}", i), i});
  for (std::uint32_t c = 0; c < 6; ++c) {
    const std::uint32_t b = c * 3;
    for (const auto& [s, t] : {std::pair{b, b + 1}, {b, b + 2}, {b + 1, b + 2}}) {
      g.edges.push_back({s, t, "R", {}});
    }
    g.edges.push_back({b + 2, ((c + 1) % 6) * 3, "R", {}});
  }
  const std::string per_level = "RETURN level, collect(community) ORDER BY level";
  const Texts expected = {"0 | [0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5]",
                          "1 | [0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2]"};
  for (const std::string procedure : {"louvain", "leiden"}) {
    SCOPED_TRACE(procedure);
    for (const Backend backend : match_test::kBackends) {
      SCOPED_TRACE(match_test::backend_name(backend));
      fixtures::FixtureDir dir;
      const auto graph = match_test::make_graph(g, backend, dir);
      // The scope takes the general path on every backend.
      EXPECT_EQ(rows_of(*graph, fmt::format("CALL {}({{node_type: 'A'}}) YIELD node, community, "
                                            "level {}",
                                            procedure, per_level)),
                expected);
      // Without `level` the rows are the last level's, as level 0 would be named.
      EXPECT_EQ(rows_of(*graph, fmt::format("CALL {}({{node_type: 'A'}}) YIELD community "
                                            "RETURN collect(community)",
                                            procedure)),
                Texts{"[0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2]"});
      EXPECT_EQ(rows_of(*graph, fmt::format("CALL {}({{node_type: 'A'}}) YIELD node, level AS l "
                                            "RETURN count(*), max(l)",
                                            procedure)),
                Texts{"36 | 1"});
    }
  }
}

TEST(CommunityProcedures, AStopInsideTheAlgorithmGivesTheTimeOutText) {
  // A random graph without community structure: local moving sweeps it many times over, far
  // longer than the deadline, so a sweep's test stops the run with the algorithms' own text
  // (not the query's) and no rows.
  match_test::Graph g;
  constexpr std::uint32_t kNodes = 60'000;
  for (std::uint32_t i = 0; i < kNodes; ++i) g.nodes.push_back({"A", "n", 0});
  std::uint64_t state = 7;
  for (std::uint32_t i = 0; i < kNodes * 5; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    g.edges.push_back({i % kNodes, static_cast<std::uint32_t>((state >> 33) % kNodes), "R", {}});
  }
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(g, Backend::Memory, dir);
  for (const char* text :
       {"CALL louvain() YIELD node RETURN count(*)", "CALL leiden() YIELD node RETURN count(*)"}) {
    SCOPED_TRACE(text);
    ExecuteOptions options;
    options.deadline = Deadline::at(Deadline::Clock::now() + std::chrono::milliseconds(100));
    EXPECT_EQ(rows_of(*graph, text, options), Texts{"error: " + algorithms::call_timeout_error()});
  }
}

}  // namespace
}  // namespace community_procedures_tests
}  // namespace tarnel::engine::cypher
