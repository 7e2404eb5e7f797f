// Triangles, transitivity, clustering coefficients, eccentricity and diameter on small graphs on
// every backend, the eccentricity cap, and the deadline tests.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/eccentricity.h"
#include "engine/graph/algorithms/triangles.h"
#include "tests/engine/graph/algorithms/algorithm_test_graph.h"

namespace tarnel::engine::algorithms {
namespace triangles_eccentricity_tests {
namespace {

using algorithm_test::by_node;
using algorithm_test::graph_of;
using algorithm_test::on_every_backend;
using Counts = std::map<std::uint32_t, std::uint64_t>;
using Scores = std::map<std::uint32_t, double>;

// One row of the table below: a graph and the answers all four measures must give for it unscoped.
// Nodes are numbered from 0 to nodes - 1. Both maps need an entry for every node, even an isolated
// one, because they are compared whole.
struct Case {
  const char* name;
  std::uint32_t nodes;
  std::vector<algorithm_test::TypedEdge> edges;
  TriangleCount triangles;
  Scores coefficients;
  // Distances count only towards nodes that can be reached: in "two separate edges" each node has
  // eccentricity 1, not infinity, and the diameter is the largest of these, 1. The lone node gets
  // 0.
  Counts eccentricities;
  std::uint64_t diameter;
};

TEST(TrianglesAndEccentricity, SmallGraphs) {
  // The diamond's numbers: the degrees 2, 3, 3, 2 give 1 + 3 + 3 + 1 = 8 pairs of neighbours, of
  // which 6 are joined (three per triangle), so the transitivity is 6/8. Node 1 has neighbours 0,
  // 2 and 3, of which 0-2 and 2-3 are joined, hence 2 of 3 pairs.
  const Case cases[] = {
      {"triangle",
       3,
       {{0, 1}, {1, 2}, {2, 0}},
       {1, 1.0},
       {{0, 1.0}, {1, 1.0}, {2, 1.0}},
       {{0, 1}, {1, 1}, {2, 1}},
       1},
      {"path a-b-c",
       3,
       {{0, 1}, {1, 2}},
       {0, 0.0},
       {{0, 0.0}, {1, 0.0}, {2, 0.0}},
       {{0, 2}, {1, 1}, {2, 2}},
       2},
      {"star with three leaves",
       4,
       {{0, 1}, {0, 2}, {0, 3}},
       {0, 0.0},
       {{0, 0.0}, {1, 0.0}, {2, 0.0}, {3, 0.0}},
       {{0, 1}, {1, 2}, {2, 2}, {3, 2}},
       2},
      {"a lone self-loop", 1, {{0, 0}}, {0, 0.0}, {{0, 0.0}}, {{0, 0}}, 0},
      {"two separate edges",
       4,
       {{0, 1}, {2, 3}},
       {0, 0.0},
       {{0, 0.0}, {1, 0.0}, {2, 0.0}, {3, 0.0}},
       {{0, 1}, {1, 1}, {2, 1}, {3, 1}},
       1},
      // Parallel and opposite edges are one link; the diamond has two triangles sharing 1-2.
      {"diamond with repeated edges",
       4,
       {{0, 1}, {1, 0}, {0, 2}, {1, 2}, {1, 2}, {1, 3}, {2, 3}},
       {2, 6.0 / 8.0},
       {{0, 1.0}, {1, 2.0 / 3.0}, {2, 2.0 / 3.0}, {3, 1.0}},
       {{0, 2}, {1, 1}, {2, 1}, {3, 2}},
       2},
      {"no nodes", 0, {}, {0, 0.0}, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    on_every_backend(graph_of(c.nodes, c.edges), [&](const DirGraph& graph) {
      const CallDeadline none;
      const auto triangles = graph_triangle_count(graph, TypeScope{}, none);
      // A failed ASSERT leaves only this lambda, so the remaining cases still run.
      ASSERT_TRUE(triangles.has_value());
      EXPECT_EQ(triangles->triangles, c.triangles.triangles);
      EXPECT_DOUBLE_EQ(triangles->transitivity, c.triangles.transitivity);
      const auto coefficients = graph_local_clustering_coefficient(graph, TypeScope{}, none);
      ASSERT_TRUE(coefficients.has_value());
      // Map equality compares the doubles exactly, unlike the transitivity above, so an expected
      // 2.0 / 3.0 must round to the very value the algorithm computes.
      EXPECT_EQ(by_node(*coefficients), c.coefficients);
      const auto eccentricities = graph_eccentricity(graph, TypeScope{}, none);
      ASSERT_TRUE(eccentricities.has_value());
      EXPECT_EQ(by_node(*eccentricities), c.eccentricities);
      const auto diameter = graph_diameter(graph, TypeScope{}, none);
      ASSERT_TRUE(diameter.has_value());
      EXPECT_EQ(*diameter, c.diameter);
    });
  }
}

// A three-node path is enough here: each measure has to notice the stop even on tiny input, so
// checking only once per large batch of nodes would fail. A passed deadline and a cancelled call
// give the same error text.
TEST(TrianglesAndEccentricity, StopOnDeadlineOrCancel) {
  on_every_backend(graph_of(3, {{0, 1}, {1, 2}}), [](const DirGraph& graph) {
    for (const CallDeadline& stop :
         {algorithm_test::past_deadline(), algorithm_test::cancelled_call()}) {
      const auto triangles = graph_triangle_count(graph, TypeScope{}, stop);
      ASSERT_FALSE(triangles.has_value());
      EXPECT_EQ(triangles.error(), kCallTimeoutText);
      const auto coefficients = graph_local_clustering_coefficient(graph, TypeScope{}, stop);
      ASSERT_FALSE(coefficients.has_value());
      EXPECT_EQ(coefficients.error(), kCallTimeoutText);
      const auto eccentricities = graph_eccentricity(graph, TypeScope{}, stop);
      ASSERT_FALSE(eccentricities.has_value());
      EXPECT_EQ(eccentricities.error(), kCallTimeoutText);
      const auto diameter = graph_diameter(graph, TypeScope{}, stop);
      ASSERT_FALSE(diameter.has_value());
      EXPECT_EQ(diameter.error(), kCallTimeoutText);
    }
  });
}

TEST(TrianglesAndEccentricity, EccentricityCapsTheScopeAt20000Nodes) {
  // 20,000 nodes of type A in pairs, and one B.
  std::vector<algorithm_test::TypedEdge> edges;
  // The B node brings the whole graph to 20,001 nodes, one above the cap, while the A nodes alone
  // are exactly 20,000. One graph thus covers both sides of the limit.
  std::vector<std::string> types(20001, "A");
  types[20000] = "B";
  // Joins 0-1, 2-3 and so on up to 19998-19999; node 20000 stays without an edge.
  for (std::uint32_t i = 0; i + 1 < 20000; i += 2) edges.push_back({i, i + 1});
  fixtures::FixtureDir dir;
  const auto graph =
      match_test::make_graph(graph_of(20001, edges, types), match_test::Backend::Memory, dir);
  const std::string capped =
      "eccentricity/diameter is an all-pairs O(V\u00b7(V+E)) computation; the scoped subgraph "
      "has 20001 nodes (cap 20000). Narrow it with {node_type, relationship} scoping, or compute "
      "on a smaller subgraph.";
  EXPECT_EQ(eccentricity_cap_error(20001), capped);
  const auto all = graph_eccentricity(*graph, TypeScope{}, CallDeadline{});
  ASSERT_FALSE(all.has_value());
  EXPECT_EQ(all.error(), capped);
  const auto diameter = graph_diameter(*graph, TypeScope{}, CallDeadline{});
  ASSERT_FALSE(diameter.has_value());
  EXPECT_EQ(diameter.error(), capped);
  // The cap applies to the nodes in scope, not to the graph's size, and 20,000 itself is still
  // allowed.
  TypeScope a;
  a.node_types = std::vector<std::string>{"A"};
  const auto twenty_thousand = graph_eccentricity(*graph, a, CallDeadline{});
  ASSERT_TRUE(twenty_thousand.has_value());
  ASSERT_EQ(twenty_thousand->size(), 20000u);
  // The last row of the result; its node has just its partner to reach, at distance 1.
  EXPECT_EQ((*twenty_thousand)[19999].value, 1u);
  EXPECT_EQ(*graph_diameter(*graph, a, CallDeadline{}), 1u);
}

}  // namespace
}  // namespace triangles_eccentricity_tests
}  // namespace tarnel::engine::algorithms
