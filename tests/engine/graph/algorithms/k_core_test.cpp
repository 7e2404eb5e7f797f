// k-core on random multigraphs against a plain reference (the smallest degree taken off one node
// at a time), on every backend and on a disk graph whose stored lists are sorted by type with
// stored per-type counts: several connection and node types, parallel edges, self-loops, edges
// both ways, nodes out of scope and isolated nodes, first and repeated calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/algorithms/k_core.h"
#include "engine/graph/core/dir_graph.h"
#include "tests/engine/graph/algorithms/algorithm_test_graph.h"
#include "tests/engine/graph/algorithms/undirected_test_graph.h"

namespace tarnel::engine::algorithms {
namespace k_core_tests {
namespace {

using algorithm_test::graph_of;
using algorithm_test::TypedEdge;
using undirected_test::kScopes;
using undirected_test::on_every_backend_and_sorted_disk;
using undirected_test::random_graph;
using undirected_test::RandomGraph;
using undirected_test::Scope;
using undirected_test::scoped_simple_graph;
using undirected_test::SortedDisk;
using undirected_test::type_scope;
using Counts = std::map<std::uint32_t, std::uint64_t>;

// The coreness of every scoped node (those of the listed node types, else the endpoints of the
// listed connection types' edges, else all): the simple undirected graph of the kept edges, its
// nodes taken off smallest degree first, each node's coreness the largest degree met up to it.
Counts reference_cores(const std::vector<std::string>& types, const std::vector<TypedEdge>& edges,
                       const Scope& s) {
  std::map<std::uint32_t, std::set<std::uint32_t>> joined = scoped_simple_graph(types, edges, s);
  std::set<std::pair<std::size_t, std::uint32_t>> by_degree;
  std::map<std::uint32_t, std::size_t> degree;
  for (const auto& [v, peers] : joined) {
    degree[v] = peers.size();
    by_degree.insert({peers.size(), v});
  }
  Counts cores;
  std::size_t k = 0;
  while (!by_degree.empty()) {
    const auto [d, v] = *by_degree.begin();
    by_degree.erase(by_degree.begin());
    k = std::max(k, d);
    cores[v] = k;
    for (const std::uint32_t u : joined[v]) {
      if (cores.contains(u)) continue;
      by_degree.erase({degree[u], u});
      by_degree.insert({--degree[u], u});
    }
  }
  return cores;
}

// The cores of every scope equal the reference's, the first call's and the repeated call's (the
// kept lists) alike, each scoped node once.
void expect_reference_cores(const DirGraph& graph, const RandomGraph& g) {
  for (const Scope& s : kScopes) {
    SCOPED_TRACE(s.name);
    const TypeScope scope = type_scope(s);
    const Counts expected = reference_cores(g.types, g.edges, s);
    const auto first = graph_k_core(graph, scope, CallDeadline{});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size(), expected.size());
    EXPECT_EQ(algorithm_test::by_node(*first), expected);
    const auto repeated = graph_k_core(graph, scope, CallDeadline{});
    ASSERT_TRUE(repeated.has_value());
    EXPECT_EQ(*repeated, *first);
  }
}

void expect_reference_cores_everywhere(const RandomGraph& g) {
  on_every_backend_and_sorted_disk(
      g, [&](const DirGraph& graph) { expect_reference_cores(graph, g); });
}

TEST(KCore, SmallMultigraphsGiveTheReferenceCores) {
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    expect_reference_cores_everywhere(random_graph(40, 30 + 25 * seed, seed));
  }
}

// Above the pool threshold of the lists (4,096 scoped nodes), with cores up to the tens.
TEST(KCore, ALargeMultigraphGivesTheReferenceCores) {
  const RandomGraph g = random_graph(6000, 60000, 11);
  expect_reference_cores_everywhere(g);
  Counts cores = reference_cores(g.types, g.edges, kScopes[0]);
  std::uint64_t top = 0;
  for (const auto& [v, core] : cores) top = std::max(top, core);
  EXPECT_GE(top, 10u);
}

// The lists' repeats and self-loops: a node joined to another by parallel edges, by edges both
// ways and by edges of two types counts it once, and its self-loops not at all.
TEST(KCore, RepeatsAndSelfLoopsCountOnce) {
  const std::vector<std::string> types = {"A", "A", "A", "A", "B"};
  // A triangle 0-1-2 of R drawn with repeats, node 3 joined to 0 by R and S both ways and to
  // itself, node 4 (type B) joined to everything.
  const std::vector<TypedEdge> edges = {
      {0, 1},      {1, 0}, {0, 1},      {1, 2}, {2, 1, "S"}, {2, 0}, {0, 2}, {3, 0}, {0, 3},
      {3, 0, "S"}, {3, 3}, {3, 3, "S"}, {4, 0}, {4, 1},      {4, 2}, {4, 3}, {4, 4}};
  const Counts all{{0, 3}, {1, 3}, {2, 3}, {3, 2}, {4, 3}};
  const Counts a_nodes{{0, 2}, {1, 2}, {2, 2}, {3, 1}};
  const Counts r_only{{0, 3}, {1, 3}, {2, 3}, {3, 2}, {4, 3}};
  // Node 4 has no S edge: the S scope's nodes are the S edges' ends.
  const Counts s_only{{0, 1}, {1, 1}, {2, 1}, {3, 1}};
  const auto check = [&](const DirGraph& graph) {
    TypeScope a;
    a.node_types = std::vector<std::string>{"A"};
    const auto cores_of = [&](const TypeScope& scope) {
      const auto cores = graph_k_core(graph, scope, CallDeadline{});
      EXPECT_TRUE(cores.has_value());
      return cores ? algorithm_test::by_node(*cores) : Counts{};
    };
    EXPECT_EQ(cores_of(TypeScope{}), all);
    EXPECT_EQ(cores_of(a), a_nodes);
    EXPECT_EQ(cores_of(type_scope({"R", std::nullopt, std::vector<std::string>{"R"}})), r_only);
    EXPECT_EQ(cores_of(type_scope({"S", std::nullopt, std::vector<std::string>{"S"}})), s_only);
  };
  const match_test::Graph g = graph_of(5, edges, types);
  algorithm_test::on_every_backend(g, check);
  const SortedDisk sorted(g);
  check(*sorted.graph);
}

}  // namespace
}  // namespace k_core_tests
}  // namespace tarnel::engine::algorithms
