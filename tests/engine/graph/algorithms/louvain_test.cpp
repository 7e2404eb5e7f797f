// Louvain and Leiden: levels on small graphs, on the storage path of mapped and disk graphs and on
// the general path, the refinement step of Leiden, and the stop on the deadline.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/leiden.h"
#include "engine/graph/algorithms/louvain.h"
#include "tests/engine/graph/algorithms/community_test_graph.h"

namespace tarnel::engine::algorithms {
namespace louvain_tests {
namespace {

using algorithm_test::on_every_backend;
using community_test::levels_text;
using community_test::passed_deadline;
using community_test::text;
using community_test::two_triangles;
using community_test::unit_graph;

using Algorithm = CommunityOutcome (*)(const DirGraph&, const CommunityParams&);

struct Named {
  const char* name;
  Algorithm run;
};
const Named kAlgorithms[] = {{"louvain", community_louvain}, {"leiden", community_leiden}};

std::string levels_of(Algorithm run, const DirGraph& graph, const CommunityParams& params) {
  const auto result = run(graph, params);
  if (!result) return "error: " + fmt_engine_error(result.error());
  if (!result->levels.empty() && result->final != result->levels.back()) return "final differs";
  return levels_text(*result);
}

// A ring of six unit triangles, each joined to the next by one edge from its last node.
match_test::Graph ring_of_triangles() {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
  for (std::uint32_t c = 0; c < 6; ++c) {
    const std::uint32_t b = c * 3;
    edges.insert(edges.end(), {{b, b + 1}, {b, b + 2}, {b + 1, b + 2}});
    edges.emplace_back(b + 2, ((c + 1) % 6) * 3);
  }
  return unit_graph(18, edges);
}

TEST(Communities, LevelsOnEveryBackend) {
  struct Case {
    const char* name;
    match_test::Graph graph;
    double resolution;
    std::string expected;
  };
  const Case cases[] = {
      // Each triangle becomes one community; the collapsed pair of nodes with self entries 6 and
      // no link merges nothing, so there is one level.
      {"two triangles", two_triangles(), 1.0, "[0 0 0 1 1 1]"},
      // No move raises the gain at γ 10.
      {"two triangles at a high resolution", two_triangles(), 10.0, "[0 1 2 3 4 5]"},
      {"nodes without edges", unit_graph(3, {}), 1.0, "[0 1 2]"},
      {"no nodes", unit_graph(0, {}), 1.0, ""},
  };
  for (const Named& algorithm : kAlgorithms) {
    SCOPED_TRACE(algorithm.name);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      on_every_backend(c.graph, [&](const DirGraph& graph) {
        CommunityParams params;
        params.resolution = c.resolution;
        EXPECT_EQ(levels_of(algorithm.run, graph, params), c.expected);
        // A scope of every node takes the general path on every backend.
        params.scope.emplace();
        for (std::uint32_t i = 0; i < c.graph.nodes.size(); ++i) params.scope->insert(i);
        EXPECT_EQ(levels_of(algorithm.run, graph, params), c.expected);
      });
    }
  }
}

TEST(Communities, RecordsEveryLevelThatMerges) {
  // Level 0 finds the six triangles; level 1 joins them in pairs around the ring.
  const std::string expected =
      "[0 0 0 1 1 1 2 2 2 3 3 3 4 4 4 5 5 5] / [0 0 0 0 0 0 1 1 1 1 1 1 2 2 2 2 2 2]";
  for (const Named& algorithm : kAlgorithms) {
    SCOPED_TRACE(algorithm.name);
    on_every_backend(ring_of_triangles(), [&](const DirGraph& graph) {
      CommunityParams params;
      params.scope.emplace();
      for (std::uint32_t i = 0; i < 18; ++i) params.scope->insert(i);
      EXPECT_EQ(levels_of(algorithm.run, graph, params), expected);
    });
  }
}

TEST(Communities, WeightsTypesAndScopeShapeTheCommunities) {
  // A path 0-1-2-3 at resolution 3: the heavy middle edge holds 1 and 2 together unless weights
  // are ignored.
  const match_test::Graph g = community_test::weighted_graph(
      4, {{0, 1, Value::int64(1)}, {1, 2, Value::int64(10)}, {2, 3, Value::int64(1), "S"}});
  struct Case {
    const char* name;
    std::optional<std::string> property;
    std::optional<std::vector<std::string>> types;
    std::optional<NodeSet> scope;
    std::string expected;
  };
  const Case cases[] = {
      {"weighted", "w", std::nullopt, std::nullopt, "[0 1 1 2]"},
      {"unweighted", std::nullopt, std::nullopt, std::nullopt, "[0 0 1 1]"},
      {"one type", "w", std::vector<std::string>{"R"}, std::nullopt, "[0 1 1 2]"},
      {"no type", "w", std::vector<std::string>{}, std::nullopt, "[0 1 2 3]"},
      {"scoped", std::nullopt, std::nullopt, NodeSet{2, 3}, "[0 0]"},
  };
  for (const Named& algorithm : kAlgorithms) {
    SCOPED_TRACE(algorithm.name);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      on_every_backend(g, [&](const DirGraph& graph) {
        CommunityParams params;
        params.weight_property = c.property;
        params.connection_types = c.types;
        params.scope = c.scope;
        params.resolution = 3.0;
        const auto result = algorithm.run(graph, params);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(text(result->final), c.expected);
      });
    }
  }
}

TEST(Communities, StopOnAPassedDeadlineOnEveryPath) {
  for (const Named& algorithm : kAlgorithms) {
    SCOPED_TRACE(algorithm.name);
    on_every_backend(two_triangles(), [&](const DirGraph& graph) {
      CommunityParams params;
      params.deadline = passed_deadline();
      const auto result = algorithm.run(graph, params);
      ASSERT_FALSE(result.has_value());
      const auto* failure = result.error().as<EngineError::CypherExecution>();
      ASSERT_NE(failure, nullptr);
      EXPECT_EQ(failure->message, call_timeout_error());
      // Without edges no pass sweeps, so no deadline is seen.
      fixtures::FixtureDir dir;
      const auto bare = match_test::make_graph(unit_graph(2, {}), match_test::Backend::Memory, dir);
      EXPECT_EQ(levels_of(algorithm.run, *bare, params), "[0 1]");
    });
  }
}

TEST(LeidenStep, RefinesCommunitiesIntoConnectedParts) {
  struct Case {
    const char* name;
    CommunityAdjacency adjacency;
    Partition initial;
    bool stop;
    std::string refined;
    std::string initial_next;
  };
  // A total weight of 0 leaves the initial partition as the pass result.
  const Case cases[] = {
      {"an unconnected member is split off",
       {{{1, 1.0}}, {{0, 1.0}}, {}},
       {0, 0, 0},
       false,
       "[0 0 1]",
       "[0 0]"},
      {"a zero-weight edge connects",
       {{{1, 1.0}}, {{0, 1.0}, {2, 0.0}}, {{1, 0.0}}},
       {0, 0, 0},
       false,
       "[0 0 0]",
       "[0]"},
      {"every node its own part", {{{1, 1.0}}, {{0, 1.0}}, {}}, {0, 1, 2}, true, "[]", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Partition> levels;
    const auto step = leiden_level_step(c.adjacency, 0.0, {0, 1, 2}, &c.initial, 1.0, levels, {});
    ASSERT_TRUE(step.has_value());
    EXPECT_EQ(step->stop, c.stop);
    EXPECT_EQ(text(step->refined), c.refined);
    EXPECT_EQ(text(step->initial), c.initial_next);
    ASSERT_EQ(levels.size(), 1u);
    // The same level again is not recorded and stops.
    const auto again = leiden_level_step(c.adjacency, 0.0, {0, 1, 2}, &c.initial, 1.0, levels, {});
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->stop);
    EXPECT_EQ(levels.size(), 1u);
  }
}

}  // namespace
}  // namespace louvain_tests
}  // namespace tarnel::engine::algorithms
