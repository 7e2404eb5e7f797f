// The adjacency kept with a graph between algorithm calls: a call that takes the kept lists
// answers what a graph opened afresh answers, bit for bit; other scopes and connection types get
// lists of their own; a changed backend or `invalidate_edge_caches` keeps the old lists from being
// used; the memo holds no more than its entry limit.

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/graph/algorithms/adjacency_memo.h"
#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/connected_components.h"
#include "engine/graph/algorithms/k_core.h"
#include "engine/graph/algorithms/pagerank.h"
#include "engine/graph/core/dir_graph_caches.h"
#include "engine/graph/storage/backend/backend_writes.h"
#include "engine/graph/values/shortest_paths.h"
#include "tests/engine/graph/algorithms/algorithm_test_graph.h"

namespace tarnel::engine::algorithms {
namespace adjacency_memo_tests {
namespace {

using algorithm_test::graph_of;
using algorithm_test::TypedEdge;

// Two edge types over `n` nodes (from 4,096 nodes the lists are built and laid out pooled), with
// parallel edges, self-loops, hubs and nodes without out-edges.
match_test::Graph two_type_graph(std::uint32_t n) {
  std::vector<TypedEdge> edges;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (i % 5 != 4) edges.push_back({i, (i * 7 + 3) % n, "R"});
    if (i % 3 == 0) edges.push_back({i, i, "R"});
    if (i % 11 == 0) edges.push_back({i, (i + 1) % n, "S"});
    if (i % 2 == 0) edges.push_back({i, i % 13, "S"});
  }
  std::vector<std::string> types;
  for (std::uint32_t i = 0; i < n; ++i) types.push_back(i % 4 == 0 ? "B" : "A");
  return graph_of(n, edges, types);
}

// The scores' nodes and the bits of their scores, in result order.
std::vector<std::pair<std::uint32_t, std::uint64_t>> bits_of(std::span<const NodeScore> scores) {
  std::vector<std::pair<std::uint32_t, std::uint64_t>> out;
  for (const NodeScore& s : scores) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &s.score, sizeof bits);
    out.emplace_back(s.node, bits);
  }
  return out;
}

std::vector<std::pair<std::uint32_t, std::uint64_t>> pagerank_bits(const DirGraph& graph,
                                                                   const PageRankParams& params) {
  const auto scores = centrality_pagerank(graph, params);
  EXPECT_TRUE(scores.has_value());
  return scores ? bits_of(*scores) : decltype(bits_of({})){};
}

std::vector<std::pair<std::uint32_t, std::uint64_t>> cores_of(const DirGraph& graph,
                                                              const TypeScope& scope) {
  const auto cores = graph_k_core(graph, scope, CallDeadline{});
  EXPECT_TRUE(cores.has_value());
  std::vector<std::pair<std::uint32_t, std::uint64_t>> out;
  if (cores) {
    for (const NodeCount& c : *cores) out.emplace_back(c.node, c.value);
  }
  return out;
}

PageRankParams pagerank_of(std::optional<std::vector<std::string>> types) {
  PageRankParams p;
  p.scope.connection_types = std::move(types);
  return p;
}

TypeScope type_scope(std::optional<std::vector<std::string>> node_types,
                     std::optional<std::vector<std::string>> relationships) {
  TypeScope scope;
  scope.node_types = std::move(node_types);
  if (relationships) scope.connection_types = connection_type_keys(std::move(*relationships));
  return scope;
}

TEST(AdjacencyMemo, KeptListsGiveTheAnswersOfAFreshGraphForEveryScope) {
  for (const std::uint32_t n : {40u, 5000u}) {
    SCOPED_TRACE(n);
    const auto g = two_type_graph(n);
    const std::vector<PageRankParams> ranks = {pagerank_of(std::nullopt), pagerank_of({{"R"}}),
                                               pagerank_of({{"S"}}), pagerank_of({{"R", "S"}})};
    const std::vector<TypeScope> cores = {type_scope(std::nullopt, std::nullopt),
                                          type_scope({{"A"}}, std::nullopt),
                                          type_scope(std::nullopt, {{"S"}})};
    for (const match_test::Backend backend : match_test::kBackends) {
      SCOPED_TRACE(match_test::backend_name(backend));
      fixtures::FixtureDir dir;
      const auto graph = match_test::make_graph(g, backend, dir);
      // Each scope on a graph of its own: nothing kept before the call.
      for (const PageRankParams& p : ranks) {
        fixtures::FixtureDir fresh_dir;
        const auto fresh = match_test::make_graph(g, backend, fresh_dir);
        const auto expected = pagerank_bits(*fresh, p);
        ASSERT_FALSE(expected.empty());
        // Twice on the shared graph, the second time from the kept lists, between the other
        // scopes' calls.
        EXPECT_EQ(pagerank_bits(*graph, p), expected);
        EXPECT_EQ(pagerank_bits(*graph, p), expected);
      }
      for (const TypeScope& scope : cores) {
        fixtures::FixtureDir fresh_dir;
        const auto fresh = match_test::make_graph(g, backend, fresh_dir);
        const auto expected = cores_of(*fresh, scope);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(cores_of(*graph, scope), expected);
        EXPECT_EQ(cores_of(*graph, scope), expected);
      }
      EXPECT_LE(adjacency_memo_size(*graph), kAdjacencyMemoEntries);
      EXPECT_GE(adjacency_memo_size(*graph), 1u);
    }
  }
}

TEST(AdjacencyMemo, AKeptScopeIsFoundAndTheOldestGoesPastTheLimit) {
  const auto g = two_type_graph(60);
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(g, match_test::Backend::Memory, dir);
  EXPECT_EQ(adjacency_memo_size(*graph), 0u);
  const auto all = pagerank_bits(*graph, pagerank_of(std::nullopt));
  EXPECT_EQ(adjacency_memo_size(*graph), 1u);
  // The same scope again adds no entry.
  EXPECT_EQ(pagerank_bits(*graph, pagerank_of(std::nullopt)), all);
  EXPECT_EQ(adjacency_memo_size(*graph), 1u);
  // The same nodes for k-core are another kind of lists.
  const auto cores = cores_of(*graph, type_scope(std::nullopt, std::nullopt));
  EXPECT_EQ(adjacency_memo_size(*graph), 2u);
  (void)pagerank_bits(*graph, pagerank_of({{"R"}}));
  (void)pagerank_bits(*graph, pagerank_of({{"S"}}));
  EXPECT_EQ(adjacency_memo_size(*graph), kAdjacencyMemoEntries);
  // A fifth scope drops the entry used longest ago, and every answer stays right.
  (void)pagerank_bits(*graph, pagerank_of({{"R", "S"}}));
  EXPECT_EQ(adjacency_memo_size(*graph), kAdjacencyMemoEntries);
  EXPECT_EQ(cores_of(*graph, type_scope(std::nullopt, std::nullopt)), cores);
  EXPECT_EQ(pagerank_bits(*graph, pagerank_of(std::nullopt)), all);
  EXPECT_EQ(adjacency_memo_size(*graph), kAdjacencyMemoEntries);
}

TEST(AdjacencyMemo, InvalidatingTheEdgeCachesDropsTheKeptLists) {
  const auto g = two_type_graph(30);
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(g, match_test::Backend::Disk, dir);
  const auto cores = cores_of(*graph, type_scope(std::nullopt, std::nullopt));
  EXPECT_EQ(adjacency_memo_size(*graph), 1u);
  invalidate_edge_caches(*graph);
  EXPECT_EQ(adjacency_memo_size(*graph), 0u);
  EXPECT_EQ(cores_of(*graph, type_scope(std::nullopt, std::nullopt)), cores);
}

TEST(AdjacencyMemo, AnEdgeAddedAfterACallIsCountedByTheNextCall) {
  // 0→1, 1→2: a path; the added 2→0 closes a triangle (coreness 2) and gives node 0 rank.
  const auto before = graph_of(3, {{0, 1}, {1, 2}});
  const auto after = graph_of(3, {{0, 1}, {1, 2}, {2, 0}});
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(before, match_test::Backend::Memory, dir);
  const TypeScope all = type_scope(std::nullopt, std::nullopt);
  EXPECT_EQ(cores_of(*graph, all), (decltype(cores_of(*graph, all)){{0, 1}, {1, 1}, {2, 1}}));
  (void)pagerank_bits(*graph, pagerank_of(std::nullopt));
  ASSERT_EQ(adjacency_memo_size(*graph), 2u);

  ASSERT_TRUE(backend_add_edge(graph->backend, 2, 0, EdgeRecord{{}, InternedKey::of("R")}));
  fixtures::FixtureDir fresh_dir;
  const auto fresh = match_test::make_graph(after, match_test::Backend::Memory, fresh_dir);
  EXPECT_EQ(cores_of(*graph, all), (decltype(cores_of(*graph, all)){{0, 2}, {1, 2}, {2, 2}}));
  EXPECT_EQ(pagerank_bits(*graph, pagerank_of(std::nullopt)),
            pagerank_bits(*fresh, pagerank_of(std::nullopt)));
}

TEST(AdjacencyMemo, KeptKCoreListsAnswerALateCallWithoutAScan) {
  // The deadline is tested only in the edge scan; a call that takes kept lists makes none.
  const auto g = two_type_graph(20);
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(g, match_test::Backend::Mapped, dir);
  const TypeScope all = type_scope(std::nullopt, std::nullopt);
  const auto cores = cores_of(*graph, all);
  const auto late = graph_k_core(*graph, all, algorithm_test::past_deadline());
  ASSERT_TRUE(late.has_value());
  std::vector<std::pair<std::uint32_t, std::uint64_t>> got;
  for (const NodeCount& c : *late) got.emplace_back(c.node, c.value);
  EXPECT_EQ(got, cores);
}

TEST(ConnectedComponents, MembersListTheComponentsInOrderWithTheirPositions) {
  // Sizes 3 (nodes 4, 5, 6), 2 (nodes 0, 2) and 1 (nodes 1 and 3, by their smallest node).
  const auto g = graph_of(7, {{5, 4}, {6, 5}, {2, 0}, {1, 1}});
  algorithm_test::on_every_backend(g, [](const DirGraph& graph) {
    const auto members = graph_component_members(graph, TypeScope{}, CallDeadline{});
    ASSERT_TRUE(members.has_value());
    EXPECT_EQ(members->nodes, (LargeVector<std::uint32_t>{4, 5, 6, 0, 2, 1, 3}));
    EXPECT_EQ(members->positions, (LargeVector<std::uint32_t>{0, 0, 0, 1, 1, 2, 3}));
    const auto late = graph_component_members(graph, TypeScope{}, algorithm_test::past_deadline());
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(late->nodes, members->nodes);
  });
}

}  // namespace
}  // namespace adjacency_memo_tests
}  // namespace tarnel::engine::algorithms
