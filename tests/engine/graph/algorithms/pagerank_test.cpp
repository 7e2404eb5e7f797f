// PageRank: ranks after set numbers of iterations on small graphs, its scope and connection type
// filters, the stop on deadline or cancel, and the pooled iteration above 4,096 nodes.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/pagerank.h"
#include "tests/engine/graph/algorithms/algorithm_test_graph.h"

namespace tarnel::engine::algorithms {
namespace pagerank_tests {
namespace {

using algorithm_test::graph_of;
using algorithm_test::on_every_backend;

std::map<std::uint32_t, double> ranks(const DirGraph& graph, const PageRankParams& params) {
  auto scores = centrality_pagerank(graph, params);
  EXPECT_TRUE(scores.has_value());
  std::map<std::uint32_t, double> out;
  if (!scores) return out;
  for (const NodeScore& s : *scores) out[s.node] = s.score;
  return out;
}

PageRankParams iterations(std::uint64_t n) {
  PageRankParams p;
  p.max_iterations = n;
  p.tolerance = 0.0;  // only the count stops the loop
  return p;
}

// The passes' pool thresholds the bit-for-bit tests run under: the call's own (these graphs are
// below it, so their passes run on the calling thread) and none (on the pool, when it has more
// than one thread).
constexpr std::uint64_t kThreadedWorks[] = {kPageRankThreadedWork, 0};

CallDeadline late() {
  CallDeadline d;
  d.deadline = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
  return d;
}

TEST(PageRank, OneNodeKeepsTheWholeRank) {
  on_every_backend(graph_of(1, {}), [](const DirGraph& graph) {
    for (const double d : {0.85, 0.5, 1.0}) {
      PageRankParams p;
      p.damping_factor = d;
      EXPECT_EQ(ranks(graph, p), (std::map<std::uint32_t, double>{{0, 1.0}}));
    }
  });
}

TEST(PageRank, TwoNodesAfterOneIteration) {
  on_every_backend(graph_of(2, {{0, 1}}), [](const DirGraph& graph) {
    auto scores = centrality_pagerank(graph, iterations(1));
    ASSERT_TRUE(scores.has_value());
    ASSERT_EQ(scores->size(), 2u);
    // b first: 0.2875 + 0.425; a gets the teleport share plus half of b's dangling rank.
    EXPECT_EQ((*scores)[0].node, 1u);
    EXPECT_DOUBLE_EQ((*scores)[0].score, 0.7125);
    EXPECT_EQ((*scores)[1].node, 0u);
    EXPECT_DOUBLE_EQ((*scores)[1].score, 0.2875);
  });
}

TEST(PageRank, ConvergesBelowTheToleranceWithRanksSummingToOne) {
  on_every_backend(graph_of(4, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 3}}),
                   [](const DirGraph& graph) {
                     PageRankParams p;
                     p.tolerance = 1e-12;
                     p.max_iterations = 1000;
                     const auto converged = ranks(graph, p);
                     double total = 0.0;
                     for (const auto& [node, rank] : converged) total += rank;
                     EXPECT_NEAR(total, 1.0, 1e-12);
                     // One more iteration leaves the ranks where they are.
                     PageRankParams more = p;
                     more.max_iterations = 1001;
                     more.tolerance = 0.0;
                     const auto further = ranks(graph, more);
                     for (const auto& [node, rank] : converged)
                       EXPECT_NEAR(further.at(node), rank, 1e-11);
                   });
}

TEST(PageRank, ParallelEdgesShareTheWeightPerEdge) {
  // u→v twice and u→w: v receives two thirds of u's weighted rank, w one third.
  on_every_backend(graph_of(3, {{0, 1}, {0, 1}, {0, 2}}), [](const DirGraph& graph) {
    const auto r = ranks(graph, iterations(1));
    const double d = 0.85;
    const double third = 1.0 / 3.0;
    const double c = (2.0 * third) * d * third + (1.0 - d) / 3.0;  // v and w are dangling
    EXPECT_NEAR(r.at(1) - c, 2.0 * (r.at(2) - c), 1e-15);
    EXPECT_NEAR(r.at(2) - c, d / 3.0 * third, 1e-15);
    EXPECT_NEAR(r.at(0), c, 1e-15);
  });
}

TEST(PageRank, ASelfLoopFeedsRankBack) {
  on_every_backend(graph_of(2, {{0, 0}, {0, 1}}), [](const DirGraph& graph) {
    const auto r = ranks(graph, iterations(1));
    const double c = 0.5 * 0.85 * 0.5 + 0.15 / 2.0;  // node 1 is dangling
    EXPECT_NEAR(r.at(0), c + 0.85 / 2.0 * 0.5, 1e-15);
    EXPECT_NEAR(r.at(1), c + 0.85 / 2.0 * 0.5, 1e-15);
  });
}

TEST(PageRank, EdgesLeavingTheScopeMakeANodeDangling) {
  // 0→1, 1→2 by R; 1→0 by S. Scoped to {0, 1} and R only, 1 has no kept edge: the ranks are
  // those of the two-node graph 0→1.
  const auto g = graph_of(3, {{0, 1}, {1, 2}, {1, 0, "S"}});
  std::map<std::uint32_t, double> alone;
  on_every_backend(graph_of(2, {{0, 1}}),
                   [&](const DirGraph& graph) { alone = ranks(graph, iterations(5)); });
  on_every_backend(g, [&](const DirGraph& graph) {
    PageRankParams p = iterations(5);
    p.scope.nodes = NodeSet{0, 1};
    p.scope.connection_types = std::vector<std::string>{"R"};
    EXPECT_EQ(ranks(graph, p), alone);
    // Without the type filter the S edge counts.
    p.scope.connection_types.reset();
    EXPECT_NE(ranks(graph, p), alone);
    // An empty scope gives no rows.
    p.scope.nodes = NodeSet{};
    EXPECT_EQ(ranks(graph, p), (std::map<std::uint32_t, double>{}));
  });
}

TEST(PageRank, ZeroIterationsGiveUniformRanksInScopedOrder) {
  on_every_backend(graph_of(3, {{0, 1}, {1, 2}}), [](const DirGraph& graph) {
    PageRankParams p = iterations(0);
    p.deadline = late();  // no iteration, so no test
    auto scores = centrality_pagerank(graph, p);
    ASSERT_TRUE(scores.has_value());
    ASSERT_EQ(scores->size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ((*scores)[i].node, i);
      EXPECT_EQ((*scores)[i].score, 1.0 / 3.0);
    }
  });
}

TEST(PageRank, StopsOnDeadlineOrCancelWithTheTimeOutText) {
  CallDeadline cancelled;
  cancelled.cancel.emplace();
  cancelled.cancel->cancel();
  on_every_backend(graph_of(2, {{0, 1}}), [&](const DirGraph& graph) {
    for (const CallDeadline& stop : {late(), cancelled}) {
      PageRankParams p = iterations(1);
      p.deadline = stop;
      const auto scores = centrality_pagerank(graph, p);
      ASSERT_FALSE(scores.has_value());
      EXPECT_EQ(scores.error(), call_timeout_error());
      EXPECT_EQ(scores.error().size(), 242u);
    }
  });
}

// A ring of 5,000 nodes with chords: above the pool threshold.
match_test::Graph large_graph() {
  constexpr std::uint32_t kNodes = 5000;
  std::vector<algorithm_test::TypedEdge> edges;
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    edges.push_back({i, (i + 1) % kNodes});
    if (i % 7 == 0) edges.push_back({i, (i * 31) % kNodes});
  }
  return graph_of(kNodes, edges);
}

TEST(PageRank, PooledIterationKeepsTheRankSum) {
  const auto g = large_graph();
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(g, match_test::Backend::Memory, dir);
  PageRankParams p;
  auto scores = centrality_pagerank(*graph, p);
  ASSERT_TRUE(scores.has_value());
  ASSERT_EQ(scores->size(), 5000u);
  double total = 0.0;
  for (std::size_t i = 0; i < scores->size(); ++i) {
    total += (*scores)[i].score;
    if (i > 0) {
      EXPECT_GE((*scores)[i - 1].score, (*scores)[i].score);
    }
  }
  EXPECT_NEAR(total, 1.0, 1e-9);
  p.deadline = late();
  const auto stopped = centrality_pagerank(*graph, p);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), kCallTimeoutText);
}

// The ranks after `rounds` iterations by the formula, one sum at a time in node order: nodes
// 0..n-1 and every edge counting.
std::vector<double> plain_power_iteration(std::uint32_t n,
                                          const std::vector<algorithm_test::TypedEdge>& edges,
                                          double damping, std::uint64_t rounds) {
  std::vector<std::uint64_t> out_degree(n, 0);
  for (const auto& e : edges) ++out_degree[e.source];
  std::vector<double> rank(n, 1.0 / n);
  for (std::uint64_t round = 0; round < rounds; ++round) {
    double held = 0.0;
    for (std::uint32_t u = 0; u < n; ++u) {
      if (out_degree[u] == 0) held += rank[u];
    }
    std::vector<double> next(n, held * damping / n + (1.0 - damping) / n);
    for (const auto& e : edges) {
      next[e.target] += damping / static_cast<double>(out_degree[e.source]) * rank[e.source];
    }
    rank = std::move(next);
  }
  return rank;
}

TEST(PageRank, EqualsAPlainPowerIterationOnAndBelowThePool) {
  struct Case {
    const char* name;
    std::uint32_t nodes;
  };
  // Below the pool threshold the pass runs unbroken; above it in blocks on the pool.
  const Case cases[] = {{"small", 40}, {"pooled", 9000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<algorithm_test::TypedEdge> edges;
    for (std::uint32_t i = 0; i < c.nodes; ++i) {
      if (i % 5 != 4) edges.push_back({i, (i * 7 + 3) % c.nodes});  // every fifth node dangles
      if (i % 3 == 0) edges.push_back({i, i});                      // self-loops
      if (i % 11 == 0) edges.push_back({i, (i + 1) % c.nodes});     // some parallel ways
    }
    const auto expected = plain_power_iteration(c.nodes, edges, 0.85, 12);
    fixtures::FixtureDir dir;
    const auto graph =
        match_test::make_graph(graph_of(c.nodes, edges), match_test::Backend::Memory, dir);
    const auto got = ranks(*graph, iterations(12));
    ASSERT_EQ(got.size(), c.nodes);
    for (std::uint32_t v = 0; v < c.nodes; ++v) {
      EXPECT_NEAR(got.at(v), expected[v], 1e-15) << v;
    }
  }
}

// The ranks after `rounds` pooled iterations with the sums formed exactly as the iteration forms
// them: each node's in-list terms dealt round-robin to four sums in edge order, and the L1 change
// and the dangling total summed per block of 2,048 nodes, the blocks' sums then added in order.
std::vector<double> blocked_power_iteration(std::uint32_t n,
                                            const std::vector<algorithm_test::TypedEdge>& edges,
                                            double damping, std::uint64_t rounds) {
  constexpr std::uint32_t kBlock = 2048;
  std::vector<std::uint64_t> out_degree(n, 0);
  std::vector<std::vector<std::uint32_t>> in(n);
  for (const auto& e : edges) {
    ++out_degree[e.source];
    in[e.target].push_back(e.source);
  }
  const double inverse_n = 1.0 / n;
  const double base = (1.0 - damping) / n;
  std::vector<double> weight(n);
  std::vector<double> rank(n, inverse_n);
  std::vector<double> share(n);
  double held = 0.0;
  for (std::uint32_t u = 0; u < n; ++u) {
    weight[u] = out_degree[u] == 0 ? 0.0 : damping / static_cast<double>(out_degree[u]);
    if (out_degree[u] == 0) held += rank[u];
    share[u] = weight[u] * rank[u];
  }
  for (std::uint64_t round = 0; round < rounds; ++round) {
    const double c = held * damping * inverse_n + base;
    std::vector<double> next(n);
    std::vector<double> next_share(n);
    double next_held = 0.0;
    for (std::uint32_t first = 0; first < n; first += kBlock) {
      double block_held = 0.0;
      for (std::uint32_t v = first; v < std::min(first + kBlock, n); ++v) {
        double r[4] = {0.0, 0.0, 0.0, 0.0};
        const std::size_t quads = in[v].size() / 4 * 4;
        for (std::size_t i = 0; i < in[v].size(); ++i) r[i < quads ? i % 4 : 0] += share[in[v][i]];
        next[v] = c + ((r[0] + r[1]) + (r[2] + r[3]));
        next_share[v] = weight[v] * next[v];
        if (out_degree[v] == 0) block_held += next[v];
      }
      next_held += block_held;
    }
    rank = std::move(next);
    share = std::move(next_share);
    held = next_held;
  }
  return rank;
}

TEST(PageRank, PooledRanksAreTheBlockedSumsBitForBit) {
  // Run under one and under four query threads: the same bits either way.
  constexpr std::uint32_t kNodes = 9000;
  std::vector<algorithm_test::TypedEdge> edges;
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    if (i % 5 != 4) edges.push_back({i, (i * 7 + 3) % kNodes});
    if (i % 3 == 0) edges.push_back({i, i});
    // Hubs: every ninth node feeds node 17, every 25th node 4,000 three times.
    if (i % 9 == 0) edges.push_back({i, 17});
    if (i % 25 == 0) {
      for (int k = 0; k < 3; ++k) edges.push_back({i, 4000});
    }
    if (i % 11 == 0) edges.push_back({i, (i + 1) % kNodes});
  }
  const auto expected = blocked_power_iteration(kNodes, edges, 0.85, 12);
  for (const std::uint64_t threaded_work : kThreadedWorks) {
    SCOPED_TRACE(threaded_work);
    PageRankParams p = iterations(12);
    p.threaded_work = threaded_work;
    on_every_backend(graph_of(kNodes, edges), [&](const DirGraph& graph) {
      const auto got = ranks(graph, p);
      ASSERT_EQ(got.size(), kNodes);
      for (std::uint32_t v = 0; v < kNodes; ++v) ASSERT_EQ(got.at(v), expected[v]) << v;
    });
  }
}

// Nodes of every in-degree from 0 to 9 (the last scoped node's list is five long, so that its
// tail ends the kept edges), hubs, dangling nodes, parallel edges, self-loops and a second
// connection type, in a scope that drops every 13th node: the ranks are the blocked sums bit for
// bit, below and above the pool threshold, on the first call and on the next (the kept layout),
// with the passes on the calling thread and on the pool. With no kept edge at all every node takes
// the same rank.
TEST(PageRank, EveryInDegreeInADroppingScopeRanksAsTheBlockedSumsBitForBit) {
  for (const std::uint32_t nodes : {1500u, 9000u}) {
    SCOPED_TRACE(nodes);
    const auto in_scope = [](std::uint32_t v) { return v % 13 != 5; };
    std::uint32_t last_scoped = nodes - 1;
    while (!in_scope(last_scoped)) --last_scoped;
    std::vector<algorithm_test::TypedEdge> edges;
    for (std::uint32_t v = 0; v < nodes; ++v) {
      const std::uint32_t degree = v == last_scoped ? 5 : (v * 7) % 10;
      for (std::uint32_t k = 0; k < degree; ++k) {
        // Every third source repeats the one before it: parallel edges.
        const std::uint32_t source = (v * 13 + (k - k % 3 / 2) * 101) % nodes;
        edges.push_back({source, v});
      }
      if (v % 4 == 1) edges.push_back({v, v});  // self-loops
      if (v % 6 == 2) edges.push_back({v, (v + 1) % nodes, "S"});
      if (v % 17 == 3) edges.push_back({(v + 9) % nodes, v, "S"});
    }
    // Scope "R" of the nodes kept, in local indices and edge order, for the reference.
    NodeSet scope;
    std::vector<std::uint32_t> local(nodes, 0);
    std::vector<std::uint32_t> global;
    for (std::uint32_t v = 0; v < nodes; ++v) {
      if (!in_scope(v)) continue;
      scope.insert(v);
      local[v] = static_cast<std::uint32_t>(global.size());
      global.push_back(v);
    }
    std::vector<algorithm_test::TypedEdge> kept;
    for (const auto& e : edges) {
      if (e.type == "R" && in_scope(e.source) && in_scope(e.target))
        kept.push_back({local[e.source], local[e.target]});
    }
    const auto scoped_n = static_cast<std::uint32_t>(global.size());
    const auto expected = blocked_power_iteration(scoped_n, kept, 0.85, 12);
    const std::vector<double> even = blocked_power_iteration(scoped_n, {}, 0.85, 12);
    PageRankParams p = iterations(12);
    p.scope.nodes = scope;
    p.scope.connection_types = std::vector<std::string>{"R"};
    PageRankParams none = iterations(12);
    none.scope.nodes = scope;
    none.scope.connection_types = std::vector<std::string>{"T"};
    on_every_backend(graph_of(nodes, edges), [&](const DirGraph& graph) {
      for (int call = 0; call < 4; ++call) {
        SCOPED_TRACE(call);
        // The first two calls below the pool threshold of the work, the next two on the pool.
        p.threaded_work = kThreadedWorks[call / 2];
        none.threaded_work = p.threaded_work;
        const auto got = ranks(graph, p);
        ASSERT_EQ(got.size(), scoped_n);
        for (std::uint32_t i = 0; i < scoped_n; ++i) ASSERT_EQ(got.at(global[i]), expected[i]) << i;
        const auto alone = ranks(graph, none);
        ASSERT_EQ(alone.size(), scoped_n);
        for (std::uint32_t i = 0; i < scoped_n; ++i) ASSERT_EQ(alone.at(global[i]), even[i]) << i;
      }
    });
  }
}

// Hubs of one to four quads with each tail length (in-degrees 0 to 19) and hubs of many quads,
// nodes without incoming edges, dangling nodes, parallel edges and self-loops, under a damping
// that makes every share negative or -0.0 as well: the ranks are the blocked sums bit for bit, in
// one unbroken pass and in pooled blocks.
TEST(PageRank, HubsOfEveryQuadCountAndTailRankAsTheBlockedSumsBitForBit) {
  for (const std::uint32_t nodes : {1500u, 9000u}) {
    SCOPED_TRACE(nodes);
    std::vector<algorithm_test::TypedEdge> edges;
    for (std::uint32_t v = 0; v < nodes; ++v) {
      const std::uint32_t degree = v % 300 == 11 ? 40 + v % 7 : (v * 7) % 20;
      for (std::uint32_t k = 0; k < degree; ++k) {
        // No node ≡ 5 (mod 6) is a source: those dangle. Every third source repeats the one
        // before it: parallel edges.
        std::uint32_t source = (v * 31 + (k - k % 3 / 2) * 97) % nodes;
        if (source % 6 == 5) --source;
        edges.push_back({source, v});
      }
      if (v % 5 == 2) edges.push_back({v, v});  // self-loops
    }
    for (const double damping : {0.85, -0.7, -0.0}) {
      SCOPED_TRACE(damping);
      const auto expected = blocked_power_iteration(nodes, edges, damping, 9);
      PageRankParams p = iterations(9);
      p.damping_factor = damping;
      on_every_backend(graph_of(nodes, edges), [&](const DirGraph& graph) {
        for (const std::uint64_t threaded_work : kThreadedWorks) {
          SCOPED_TRACE(threaded_work);
          p.threaded_work = threaded_work;
          const auto got = ranks(graph, p);
          ASSERT_EQ(got.size(), nodes);
          for (std::uint32_t v = 0; v < nodes; ++v) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got.at(v)),
                      std::bit_cast<std::uint64_t>(expected[v]))
                << v;
          }
        }
      });
    }
  }
}

TEST(PageRank, PooledRunsGiveTheSameRanksEveryTime) {
  const auto g = large_graph();
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(g, match_test::Backend::Memory, dir);
  const auto first = centrality_pagerank(*graph, PageRankParams{});
  ASSERT_TRUE(first.has_value());
  for (int run = 0; run < 5; ++run) {
    const auto again = centrality_pagerank(*graph, PageRankParams{});
    ASSERT_TRUE(again.has_value());
    ASSERT_EQ(again->size(), first->size());
    for (std::size_t i = 0; i < first->size(); ++i) {
      EXPECT_EQ((*again)[i].node, (*first)[i].node);
      EXPECT_EQ((*again)[i].score, (*first)[i].score);
    }
  }
}

// The scope as a list (unordered, with repeats and a node past the bound) ranks as the set of its
// members, on the graph's first call, on a call after one stopped by the deadline and on later
// calls that take the kept lists, on every backend, above the pool threshold.
TEST(PageRank, ListedScopeRanksAsItsSetOnFirstAndLaterCalls) {
  const auto g = large_graph();
  LargeVector<std::uint32_t> listed;
  for (std::uint32_t i = 5000; i-- > 0;) {
    if (i % 10 != 1) listed.push_back(i);
  }
  listed.push_back(0);
  listed.push_back(99999);
  PageRankParams by_list;
  by_list.scope.listed = listed;
  PageRankParams by_set;
  by_set.scope.nodes = NodeSet(listed.begin(), listed.end());
  fixtures::FixtureDir fresh_dir;
  const auto fresh = match_test::make_graph(g, match_test::Backend::Memory, fresh_dir);
  const auto expected = centrality_pagerank(*fresh, by_set);
  ASSERT_TRUE(expected.has_value());
  ASSERT_GT(expected->size(), kPageRankPoolThreshold);
  on_every_backend(g, [&](const DirGraph& graph) {
    PageRankParams stopped = by_list;
    stopped.deadline = late();
    const auto timed_out = centrality_pagerank(graph, stopped);
    ASSERT_FALSE(timed_out.has_value());
    EXPECT_EQ(timed_out.error(), kCallTimeoutText);
    for (const PageRankParams* params : {&by_list, &by_list, &by_set}) {
      const auto got = centrality_pagerank(graph, *params);
      ASSERT_TRUE(got.has_value());
      ASSERT_EQ(got->size(), expected->size());
      for (std::size_t i = 0; i < got->size(); ++i) {
        ASSERT_EQ((*got)[i].node, (*expected)[i].node) << i;
        ASSERT_EQ((*got)[i].score, (*expected)[i].score) << i;
      }
    }
  });
}

TEST(PageRank, AscendingListedScopeRanksAsItsSetWithParallelEdgesLoopsAndTypes) {
  constexpr std::uint32_t kNodes = 9000;
  std::vector<algorithm_test::TypedEdge> edges;
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    edges.push_back({i, (i + 2) % kNodes});
    if (i % 5 == 0) edges.push_back({i, (i + 2) % kNodes});  // parallel
    if (i % 11 == 0) edges.push_back({i, i});                // self-loop
    if (i % 7 == 0) edges.push_back({i, (i * 31) % kNodes, "S"});
    if (i % 3 == 0) edges.push_back({(i * 17) % kNodes, i});
  }
  const auto g = graph_of(kNodes, edges);
  // The even nodes ascending, as a type's list comes: every node of the graph is live.
  LargeVector<std::uint32_t> listed;
  for (std::uint32_t i = 0; i < kNodes; i += 2) listed.push_back(i);
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed);
    PageRankParams by_list;
    by_list.scope.listed = listed;
    if (typed) by_list.scope.connection_types = std::vector<std::string>{"R"};
    PageRankParams by_set = by_list;
    by_set.scope.listed.reset();
    by_set.scope.nodes = NodeSet(listed.begin(), listed.end());
    fixtures::FixtureDir fresh_dir;
    const auto fresh = match_test::make_graph(g, match_test::Backend::Memory, fresh_dir);
    const auto expected = centrality_pagerank(*fresh, by_set);
    ASSERT_TRUE(expected.has_value());
    ASSERT_EQ(expected->size(), listed.size());
    on_every_backend(g, [&](const DirGraph& graph) {
      // The first call builds the lists, the second takes the kept ones.
      for (int call = 0; call < 2; ++call) {
        const auto got = centrality_pagerank(graph, by_list);
        ASSERT_TRUE(got.has_value());
        ASSERT_EQ(got->size(), expected->size());
        for (std::size_t i = 0; i < got->size(); ++i) {
          ASSERT_EQ((*got)[i].node, (*expected)[i].node) << call << " " << i;
          ASSERT_EQ((*got)[i].score, (*expected)[i].score) << call << " " << i;
        }
      }
    });
  }
}

TEST(PageRank, UnsortedScoresAreTheSortedOnesInScopedOrder) {
  const auto g = large_graph();
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(g, match_test::Backend::Memory, dir);
  const auto sorted = centrality_pagerank(*graph, PageRankParams{});
  PageRankParams params;
  params.sorted = false;
  const auto unsorted = centrality_pagerank(*graph, params);
  ASSERT_TRUE(sorted.has_value());
  ASSERT_TRUE(unsorted.has_value());
  ASSERT_EQ(unsorted->size(), sorted->size());
  std::map<std::uint32_t, double> by_node;
  for (const NodeScore& s : *sorted) by_node[s.node] = s.score;
  for (std::size_t i = 0; i < unsorted->size(); ++i) {
    if (i > 0) {
      EXPECT_LT((*unsorted)[i - 1].node, (*unsorted)[i].node);
    }
    EXPECT_EQ((*unsorted)[i].score, by_node.at((*unsorted)[i].node));
  }
  EXPECT_FALSE(std::ranges::is_sorted(
      *unsorted, [](const NodeScore& a, const NodeScore& b) { return a.score > b.score; }));
}

TEST(PageRank, NaNScoresStaySortedWhenAnyOrderWouldDo) {
  // NaN ranks compare equal to nothing, so only the sorted order makes min and max answer alike.
  const auto g = large_graph();
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(g, match_test::Backend::Memory, dir);
  PageRankParams params;
  params.damping_factor = std::nan("");
  params.max_iterations = 2;
  const auto sorted = centrality_pagerank(*graph, params);
  params.sorted = false;
  const auto unsorted = centrality_pagerank(*graph, params);
  ASSERT_TRUE(sorted.has_value());
  ASSERT_TRUE(unsorted.has_value());
  ASSERT_EQ(unsorted->size(), sorted->size());
  for (std::size_t i = 0; i < sorted->size(); ++i) {
    EXPECT_EQ((*unsorted)[i].node, (*sorted)[i].node);
    EXPECT_TRUE(std::isnan((*unsorted)[i].score));
  }
}

}  // namespace
}  // namespace pagerank_tests
}  // namespace tarnel::engine::algorithms
