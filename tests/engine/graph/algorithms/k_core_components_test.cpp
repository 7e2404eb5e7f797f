// k-core and connected components on small graphs on every backend: coreness, component order,
// type scopes, and where each of them tests the deadline.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/connected_components.h"
#include "engine/graph/algorithms/k_core.h"
#include "engine/graph/values/shortest_paths.h"
#include "tests/engine/graph/algorithms/algorithm_test_graph.h"

namespace tarnel::engine::algorithms {
namespace k_core_components_tests {
namespace {

using algorithm_test::by_node;
using algorithm_test::graph_of;
using algorithm_test::on_every_backend;
using Counts = std::map<std::uint32_t, std::uint64_t>;
using Components = std::vector<Component>;

TypeScope relationship(std::vector<std::string> names) {
  TypeScope scope;
  scope.connection_types = connection_type_keys(std::move(names));
  return scope;
}

TEST(KCore, CorenessOfSmallGraphs) {
  struct Case {
    const char* name;
    std::uint32_t nodes;
    std::vector<algorithm_test::TypedEdge> edges;
    Counts expected;
  };
  const Case cases[] = {
      {"triangle plus a pendant",
       4,
       {{0, 1}, {1, 2}, {2, 0}, {2, 3}},
       {{0, 2}, {1, 2}, {2, 2}, {3, 1}}},
      {"two parallel edges", 2, {{0, 1}, {0, 1}}, {{0, 1}, {1, 1}}},
      {"edges both ways", 2, {{0, 1}, {1, 0}}, {{0, 1}, {1, 1}}},
      {"a self-loop only, and an isolated node", 3, {{0, 0}, {1, 2}}, {{0, 0}, {1, 1}, {2, 1}}},
      {"a 4-clique and a tail",
       6,
       {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {3, 4}, {4, 5}},
       {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 1}, {5, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    on_every_backend(graph_of(c.nodes, c.edges), [&](const DirGraph& graph) {
      const auto cores = graph_k_core(graph, TypeScope{}, CallDeadline{});
      ASSERT_TRUE(cores.has_value());
      EXPECT_EQ(by_node(*cores), c.expected);
      // Scoped-list order, not sorted.
      for (std::size_t i = 0; i < cores->size(); ++i) EXPECT_EQ((*cores)[i].node, i);
    });
  }
}

TEST(KCore, TypeScopes) {
  // A triangle 0-1-2 of R where node 2 is of type B, and 2-3 by S.
  const auto g = graph_of(4, {{0, 1}, {1, 2}, {2, 0}, {2, 3, "S"}}, {"A", "A", "B", "A"});
  on_every_backend(g, [](const DirGraph& graph) {
    TypeScope a;
    a.node_types = std::vector<std::string>{"A"};
    auto cores = graph_k_core(graph, a, CallDeadline{});
    ASSERT_TRUE(cores.has_value());
    EXPECT_EQ(by_node(*cores), (Counts{{0, 1}, {1, 1}, {3, 0}}));
    cores = graph_k_core(graph, relationship({"S"}), CallDeadline{});
    ASSERT_TRUE(cores.has_value());
    EXPECT_EQ(by_node(*cores), (Counts{{2, 1}, {3, 1}}));
    TypeScope none;
    none.node_types = std::vector<std::string>{"Zebra"};
    cores = graph_k_core(graph, none, CallDeadline{});
    ASSERT_TRUE(cores.has_value());
    EXPECT_TRUE(cores->empty());
  });
}

// Every backend builds the neighbour lists in one edge scan, whose deadline test comes only every
// 2^20 edges (ScopedAdjacency.StopsAtTheMillionthEdgeWhenLate): a small graph is answered even
// when the call is already late.
TEST(KCore, TestsTheDeadlineOnlyInTheEdgeScan) {
  for (const match_test::Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(graph_of(3, {{0, 1}, {1, 2}}), backend, dir);
    for (const CallDeadline& stop :
         {algorithm_test::past_deadline(), algorithm_test::cancelled_call()}) {
      const auto cores = graph_k_core(*graph, TypeScope{}, stop);
      ASSERT_TRUE(cores.has_value());
      EXPECT_EQ(by_node(*cores), (Counts{{0, 1}, {1, 1}, {2, 1}}));
    }
  }
}

TEST(ConnectedComponents, LargestFirstTiesBySmallestNode) {
  struct Case {
    const char* name;
    std::uint32_t nodes;
    std::vector<algorithm_test::TypedEdge> edges;
    Components expected;
  };
  const Case cases[] = {
      {"sizes 3, 1 and 3",
       7,
       {{0, 1}, {1, 2}, {2, 0}, {4, 5}, {5, 6}, {6, 4}},
       {{0, 1, 2}, {4, 5, 6}, {3}}},
      {"the later-numbered component is larger", 5, {{3, 2}, {4, 3}, {1, 0}}, {{2, 3, 4}, {0, 1}}},
      {"a self-loop joins nothing", 2, {{0, 0}, {1, 1}}, {{0}, {1}}},
      {"direction is ignored", 3, {{1, 0}, {1, 2}}, {{0, 1, 2}}},
      {"no nodes", 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    on_every_backend(graph_of(c.nodes, c.edges), [&](const DirGraph& graph) {
      const auto components = graph_connected_components(graph, TypeScope{}, CallDeadline{});
      ASSERT_TRUE(components.has_value());
      EXPECT_EQ(*components, c.expected);
    });
  }
}

TEST(ConnectedComponents, SingleNodesComeLastBySmallestNodeInAnyScopedOrder) {
  // Types A A A B B C; 1-2 and 5-3 joined. Listed B before A, the single nodes are numbered 4, 0
  // (and 5 with 3, members in scoped order, before both when C is listed first).
  const auto g = graph_of(6, {{1, 2}, {5, 3}}, {"A", "A", "A", "B", "B", "C"});
  on_every_backend(g, [](const DirGraph& graph) {
    TypeScope b_then_a;
    b_then_a.node_types = std::vector<std::string>{"B", "A"};
    auto components = graph_connected_components(graph, b_then_a, CallDeadline{});
    ASSERT_TRUE(components.has_value());
    EXPECT_EQ(*components, (Components{{1, 2}, {0}, {3}, {4}}));
    TypeScope c_b_a;
    c_b_a.node_types = std::vector<std::string>{"C", "B", "A"};
    components = graph_connected_components(graph, c_b_a, CallDeadline{});
    ASSERT_TRUE(components.has_value());
    EXPECT_EQ(*components, (Components{{1, 2}, {5, 3}, {0}, {4}}));
  });
}

TEST(ConnectedComponents, TypeScopesAndNoDeadlineTestBelowTheStride) {
  // 0-1 by R, 1-2 by S, 3 alone, 4-4 by S.
  const auto g = graph_of(5, {{0, 1}, {1, 2, "S"}, {4, 4, "S"}}, {"A", "A", "B", "A", "B"});
  on_every_backend(g, [](const DirGraph& graph) {
    auto components = graph_connected_components(graph, relationship({"S"}), CallDeadline{});
    ASSERT_TRUE(components.has_value());
    // Only endpoints of S edges are scoped; 4 is there through its self-loop.
    EXPECT_EQ(*components, (Components{{1, 2}, {4}}));
    TypeScope a;
    a.node_types = std::vector<std::string>{"A"};
    components = graph_connected_components(graph, a, algorithm_test::past_deadline());
    ASSERT_TRUE(components.has_value());
    EXPECT_EQ(*components, (Components{{0, 1}, {3}}));
  });
}

}  // namespace
}  // namespace k_core_components_tests
}  // namespace tarnel::engine::algorithms
