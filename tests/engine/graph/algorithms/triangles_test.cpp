// Triangles, transitivity and the local clustering coefficient on random multigraphs against a
// plain reference (the links among each node's neighbours, counted pair by pair), on every backend
// and on a disk graph whose stored lists are sorted by type with stored per-type counts: several
// connection and node types, parallel edges, self-loops, edges both ways, nodes out of scope and
// isolated nodes, below and above the pool threshold, first and repeated calls.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "engine/graph/algorithms/k_core.h"
#include "engine/graph/algorithms/triangles.h"
#include "engine/graph/core/dir_graph.h"
#include "tests/engine/graph/algorithms/algorithm_test_graph.h"
#include "tests/engine/graph/algorithms/undirected_test_graph.h"

namespace tarnel::engine::algorithms {
namespace triangles_tests {
namespace {

using undirected_test::kScopes;
using undirected_test::random_graph;
using undirected_test::RandomGraph;
using undirected_test::Scope;
using undirected_test::type_scope;

struct Expected {
  TriangleCount count;
  std::map<std::uint32_t, double> coefficients;
};

// Per scoped node, the pairs of its neighbours that are joined themselves; its coefficient
// 2e / (k(k − 1)) over its k neighbours, 0 below two; the triangles a third of all those links, the
// transitivity all of them over the pairs of neighbours.
Expected reference(const RandomGraph& g, const Scope& s) {
  const auto joined = undirected_test::scoped_simple_graph(g.types, g.edges, s);
  Expected expected;
  std::uint64_t closed = 0;
  std::uint64_t wedges = 0;
  for (const auto& [v, peers] : joined) {
    const std::vector<std::uint32_t> list(peers.begin(), peers.end());
    std::uint64_t links = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      for (std::size_t j = i + 1; j < list.size(); ++j) links += joined.at(list[i]).count(list[j]);
    }
    const std::uint64_t f = list.size();
    const auto k = static_cast<double>(f);
    expected.coefficients[v] = f < 2 ? 0.0 : 2.0 * static_cast<double>(links) / ((k - 1.0) * k);
    closed += links;
    if (f >= 2) wedges += f * (f - 1) / 2;
  }
  expected.count.triangles = closed / 3;
  expected.count.transitivity =
      wedges == 0 ? 0.0 : static_cast<double>(closed) / static_cast<double>(wedges);
  return expected;
}

// Every scope's counts and coefficients equal the reference's, bit for bit, on the first call and
// on repeated ones (which take the lists kept with the graph, as a k-core call in between does).
void expect_reference_triangles(const DirGraph& graph, const RandomGraph& g) {
  for (const Scope& s : kScopes) {
    SCOPED_TRACE(s.name);
    const TypeScope scope = type_scope(s);
    const Expected expected = reference(g, s);
    for (int call = 0; call < 3; ++call) {
      SCOPED_TRACE(call);
      const auto count = graph_triangle_count(graph, scope, CallDeadline{});
      ASSERT_TRUE(count.has_value());
      EXPECT_EQ(*count, expected.count);
      const auto coefficients = graph_local_clustering_coefficient(graph, scope, CallDeadline{});
      ASSERT_TRUE(coefficients.has_value());
      EXPECT_EQ(coefficients->size(), expected.coefficients.size());
      EXPECT_EQ(algorithm_test::by_node(*coefficients), expected.coefficients);
      if (call == 1) {
        ASSERT_TRUE(graph_k_core(graph, scope, CallDeadline{}).has_value());
      }
    }
  }
}

TEST(Triangles, SmallMultigraphsGiveTheReferenceCounts) {
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const RandomGraph g = random_graph(40, 30 + 25 * seed, seed);
    undirected_test::on_every_backend_and_sorted_disk(
        g, [&](const DirGraph& graph) { expect_reference_triangles(graph, g); });
  }
}

// Above the pool threshold of the counts (4,096 scoped nodes), with hubs and many triangles.
TEST(Triangles, ALargeMultigraphGivesTheReferenceCounts) {
  const RandomGraph g = random_graph(6000, 60000, 11);
  EXPECT_GE(reference(g, kScopes[0]).count.triangles, 1000u);
  undirected_test::on_every_backend_and_sorted_disk(
      g, [&](const DirGraph& graph) { expect_reference_triangles(graph, g); });
}

}  // namespace
}  // namespace triangles_tests
}  // namespace tarnel::engine::algorithms
