// Degree, closeness and betweenness centrality: scores on small graphs on every backend, source
// sampling, scope and type filters, the stop on deadline or cancel, and the pooled searches.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/centrality.h"
#include "tests/engine/graph/algorithms/algorithm_test_graph.h"

namespace tarnel::engine::algorithms {
namespace centrality_tests {
namespace {

using algorithm_test::by_node;
using algorithm_test::graph_of;
using algorithm_test::on_every_backend;
using Scores = std::map<std::uint32_t, double>;

// Runs three centrality measures through one dispatcher and compares their scores, keyed by node,
// with values worked out by hand on paths, a star and other small graphs. Most tests go through a
// helper that turns a result into a map, while those about errors or result order look at the raw
// result. Degree and betweenness ignore edge direction, whereas closeness measures how a node is
// reached along the edges. Sampling, scope filters and stop conditions are set on the parameters
// before the call.
enum class Measure { Degree, Closeness, Betweenness };

// Gives the three measures one signature so that tests can loop over them. The switch names each
// enumerator and has no default; the return after it is reached only by a value outside the enum.
Result<std::vector<NodeScore>, std::string> run(const DirGraph& graph, Measure measure,
                                                const CentralityParams& p) {
  switch (measure) {
    case Measure::Degree:
      return centrality_degree(graph, p);
    case Measure::Closeness:
      return centrality_closeness(graph, p);
    case Measure::Betweenness:
      return centrality_betweenness(graph, p);
  }
  return std::unexpected(std::string("unreachable"));
}

// A failed call records a test failure and yields an empty map, so the test goes on to its own
// comparison. The map sorts by node and so hides the order of the result.
Scores scores(const DirGraph& graph, Measure measure, const CentralityParams& p) {
  auto result = run(graph, measure, p);
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
  return result ? by_node(*result) : Scores{};
}

// Unnormalized scores are plain counts or ratios, which makes the expected numbers easy to derive
// by hand.
CentralityParams raw() {
  CentralityParams p;
  p.normalized = false;
  return p;
}

TEST(SampleSources, SpreadsEvenlyFromZero) {
  struct Case {
    const char* name;
    std::uint64_t n;
    std::optional<std::uint64_t> sample;
    std::vector<std::uint64_t> expected;
  };
  // Sampled sources start at 0 and keep an even gap: two of five are 2 apart, three of ten are 3
  // apart. An absent sample, or one of n or more, gives every index once, never a repeat.
  const Case cases[] = {
      {"absent", 3, std::nullopt, {0, 1, 2}}, {"two of five", 5, 2, {0, 2}},
      {"three of ten", 10, 3, {0, 3, 6}},     {"equal to n", 3, 3, {0, 1, 2}},
      {"above n", 3, 7, {0, 1, 2}},           {"empty scope", 0, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sources = sample_sources(c.n, c.sample);
    ASSERT_TRUE(sources.has_value());
    EXPECT_EQ(*sources, c.expected);
  }
  // Zero is an error and not an empty sample, and is kept apart from an absent sample, which means
  // all sources.
  const auto zero = sample_sources(5, 0);
  ASSERT_FALSE(zero.has_value());
  EXPECT_EQ(zero.error(), "sample_size must be greater than 0");
}

TEST(Centrality, OneEdgeNormalized) {
  on_every_backend(graph_of(2, {{0, 1}}), [](const DirGraph& graph) {
    const CentralityParams p;
    // The edge counts for both ends, and each degree of 1 is divided by n − 1 = 1.
    EXPECT_EQ(scores(graph, Measure::Degree, p), (Scores{{0, 1.0}, {1, 1.0}}));
    // b is reached from a against the edge; nobody reaches a.
    EXPECT_EQ(scores(graph, Measure::Closeness, p), (Scores{{0, 0.0}, {1, 1.0}}));
    // With two nodes no shortest path has an interior node, so both scores are 0 even though
    // normalization is on.
    EXPECT_EQ(scores(graph, Measure::Betweenness, p), (Scores{{0, 0.0}, {1, 0.0}}));
  });
}

TEST(Centrality, OneNodeScoresZero) {
  on_every_backend(graph_of(1, {}), [](const DirGraph& graph) {
    for (const Measure m : {Measure::Degree, Measure::Closeness, Measure::Betweenness}) {
      // With n = 1 a divisor such as n − 1 would be 0; the scores must come out as exactly 0, not
      // as NaN.
      EXPECT_EQ(scores(graph, m, CentralityParams{}), (Scores{{0, 0.0}}));
    }
  });
}

TEST(Centrality, PathOfFourNodes) {
  on_every_backend(graph_of(4, {{0, 1}, {1, 2}, {2, 3}}), [](const DirGraph& graph) {
    // Node 1 lies between the pairs 0-2 and 0-3, hence 2; node 2 likewise lies between 0-3 and
    // 1-3. The edges all point one way, so this counts unordered pairs.
    EXPECT_EQ(scores(graph, Measure::Betweenness, raw()),
              (Scores{{0, 0.0}, {1, 2.0}, {2, 2.0}, {3, 0.0}}));
    const Scores normalized = scores(graph, Measure::Betweenness, CentralityParams{});
    // The four-node path has 3 · 2 / 2 = 3 pairs that exclude a given node, so the raw 2 becomes
    // 2/3.
    EXPECT_DOUBLE_EQ(normalized.at(1), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(normalized.at(2), 2.0 / 3.0);
    EXPECT_EQ(scores(graph, Measure::Degree, raw()),
              (Scores{{0, 1.0}, {1, 2.0}, {2, 2.0}, {3, 1.0}}));
    // Node 3 is reached from 2, 1 and 0 at distances 1, 2, 3: 3/6, then × 3/3.
    const Scores closeness = scores(graph, Measure::Closeness, CentralityParams{});
    EXPECT_DOUBLE_EQ(closeness.at(3), 0.5);
    // Node 2 is reached from 1 and 0 at distances 1 and 2: 2/3, then scaled by the 2 of 3 other
    // nodes that reach it, giving 4/9.
    EXPECT_DOUBLE_EQ(closeness.at(2), 2.0 / 3.0 * 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(closeness.at(1), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(closeness.at(0), 0.0);
    // Not normalized, a node reached by few is not scaled down.
    EXPECT_DOUBLE_EQ(scores(graph, Measure::Closeness, raw()).at(1), 1.0);
  });
}

TEST(Centrality, ASelfLoopCountsTwiceInDegreeOnly) {
  const auto plain = graph_of(3, {{0, 1}, {1, 2}});
  const auto looped = graph_of(3, {{0, 1}, {1, 2}, {1, 1}, {2, 1}, {0, 1}});
  // Filled inside the first callback and read in the second. Each backend overwrites them, so the
  // second half compares with the scores of the last backend run.
  Scores closeness;
  Scores betweenness;
  on_every_backend(plain, [&](const DirGraph& graph) {
    closeness = scores(graph, Measure::Closeness, CentralityParams{});
    betweenness = scores(graph, Measure::Betweenness, CentralityParams{});
  });
  on_every_backend(looped, [&](const DirGraph& graph) {
    // Parallel edges each count in degree; the self-loop counts twice.
    EXPECT_EQ(scores(graph, Measure::Degree, raw()), (Scores{{0, 2.0}, {1, 6.0}, {2, 2.0}}));
    EXPECT_EQ(scores(graph, Measure::Betweenness, CentralityParams{}), betweenness);
    // 2→1 adds a way into 1 from 2 only; 1's own loop changes nothing.
    const Scores c = scores(graph, Measure::Closeness, CentralityParams{});
    EXPECT_EQ(c.at(2), closeness.at(2));
    // Nodes 0 and 2 both reach node 1 at distance 1, so 2/2 is scaled by 2/2.
    EXPECT_DOUBLE_EQ(c.at(1), 1.0);
  });
}

TEST(Centrality, SamplesTwoOfFiveSources) {
  on_every_backend(graph_of(5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}), [](const DirGraph& graph) {
    CentralityParams p = raw();
    p.sample_size = 2;
    // Closeness answers for the sources 0 and 2 only: 2 is reached from 1 and 0, (3 − 1) / 3.
    EXPECT_EQ(scores(graph, Measure::Closeness, p), (Scores{{0, 0.0}, {2, 2.0 / 3.0}}));
    // From 0: 3, 2, 1 at nodes 1, 2, 3; from 2: 1 at nodes 1 and 3. Halved, then × 5/2.
    EXPECT_EQ(scores(graph, Measure::Betweenness, p),
              (Scores{{0, 0.0}, {1, 5.0}, {2, 2.5}, {3, 2.5}, {4, 0.0}}));
    // A sample of n or more is no sample.
    for (const std::uint64_t k : {5u, 9u}) {
      p.sample_size = k;
      EXPECT_EQ(scores(graph, Measure::Betweenness, p), scores(graph, Measure::Betweenness, raw()));
      EXPECT_EQ(scores(graph, Measure::Closeness, p), scores(graph, Measure::Closeness, raw()));
    }
  });
}

TEST(Centrality, SampleSizeZeroFailsEvenOnAnEmptyScope) {
  on_every_backend(graph_of(3, {{0, 1}}), [](const DirGraph& graph) {
    for (const bool empty : {false, true}) {
      CentralityParams p;
      p.sample_size = 0;
      // A present but empty set scopes the call to no node, while an unset one means the whole
      // graph. The zero sample must be refused in both cases, so an empty scope may not return
      // early before that check.
      if (empty) p.scope.nodes = NodeSet{};
      for (const Measure m : {Measure::Closeness, Measure::Betweenness}) {
        const auto result = run(graph, m, p);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), "sample_size must be greater than 0");
      }
      p.sample_size.reset();
      for (const Measure m : {Measure::Degree, Measure::Closeness, Measure::Betweenness}) {
        const auto result = run(graph, m, p);
        ASSERT_TRUE(result.has_value());
        // Once the sample size is unset, the empty scope is a success with an empty result, not an
        // error.
        EXPECT_EQ(result->empty(), empty);
      }
    }
  });
}

TEST(Centrality, IgnoresEdgesLeavingTheScopeOrOfOtherTypes) {
  // 0-1-2 by R, 1-3 by S; scoped to {0, 1, 2} and R, the graph is the path 0-1-2.
  on_every_backend(graph_of(4, {{0, 1}, {1, 2}, {1, 3, "S"}, {2, 3}}), [](const DirGraph& graph) {
    CentralityParams p = raw();
    // Leaving out node 3 drops both 1→3 and 2→3. Node 1 is then the only node between two others,
    // for the single pair 0-2.
    p.scope.nodes = NodeSet{0, 1, 2};
    EXPECT_EQ(scores(graph, Measure::Degree, p), (Scores{{0, 1.0}, {1, 2.0}, {2, 1.0}}));
    EXPECT_EQ(scores(graph, Measure::Betweenness, p), (Scores{{0, 0.0}, {1, 1.0}, {2, 0.0}}));
    p.scope.nodes.reset();
    p.scope.connection_types = std::vector<std::string>{"S"};
    // Only 1→3 has type S. Nodes 0 and 2 keep a score of 0, because a type filter removes edges
    // and not nodes.
    EXPECT_EQ(scores(graph, Measure::Degree, p), (Scores{{0, 0.0}, {1, 1.0}, {2, 0.0}, {3, 1.0}}));
    p.scope.connection_types = std::vector<std::string>{"R", "S"};
    EXPECT_EQ(scores(graph, Measure::Degree, p).at(1), 3.0);
  });
}

TEST(Centrality, EqualScoresKeepScopedOrder) {
  // Each node has degree 1, so the scores tie. The edges name the nodes as 3, 2, 1, 0, so an order
  // taken from the edge walk would not match the expected one.
  on_every_backend(graph_of(4, {{3, 2}, {1, 0}}), [](const DirGraph& graph) {
    const auto result = centrality_degree(graph, CentralityParams{});
    ASSERT_TRUE(result.has_value());
    std::vector<std::uint32_t> order;
    // Read from the result vector itself, since the map used elsewhere would sort by node and pass
    // for any order.
    for (const NodeScore& s : *result) order.push_back(s.node);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  });
}

TEST(Centrality, StopsOnDeadlineOrCancel) {
  on_every_backend(graph_of(3, {{0, 1}, {1, 2}}), [](const DirGraph& graph) {
    for (const CallDeadline& stop :
         {algorithm_test::past_deadline(), algorithm_test::cancelled_call()}) {
      CentralityParams p;
      p.deadline = stop;
      for (const Measure m : {Measure::Closeness, Measure::Betweenness}) {
        const auto result = run(graph, m, p);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), kCallTimeoutText);
      }
      // Degree tests only every 2^20 edges; betweenness on two nodes searches nothing.
      EXPECT_EQ(scores(graph, Measure::Degree, p).size(), 3u);
      p.scope.nodes = NodeSet{0, 1};
      EXPECT_EQ(scores(graph, Measure::Betweenness, p), (Scores{{0, 0.0}, {1, 0.0}}));
    }
  });
}

// A star of 4,100 nodes whose leaves point at the centre: above both pool thresholds.
TEST(Centrality, PooledSearchesOnALargeStar) {
  constexpr std::uint32_t kNodes = 4100;
  std::vector<algorithm_test::TypedEdge> edges;
  // The loop makes 4,099 edges into node 0, so the centre is reached by each leaf while no node
  // reaches a leaf.
  for (std::uint32_t leaf = 1; leaf < kNodes; ++leaf) edges.push_back({leaf, 0});
  fixtures::FixtureDir dir;
  const auto graph =
      match_test::make_graph(graph_of(kNodes, edges), match_test::Backend::Memory, dir);
  const CentralityParams p;
  const Scores closeness = scores(*graph, Measure::Closeness, p);
  ASSERT_EQ(closeness.size(), kNodes);
  // 4,099 leaves at distance 1 give 4099/4099, and the scaling by 4099/4099 leaves 1.
  EXPECT_DOUBLE_EQ(closeness.at(0), 1.0);
  EXPECT_EQ(closeness.at(kNodes - 1), 0.0);
  const Scores betweenness = scores(*graph, Measure::Betweenness, p);
  ASSERT_EQ(betweenness.size(), kNodes);
  // Each pair of leaves is joined only through the centre, so the normalized score is 1. The
  // tolerance allows for rounding when thousands of contributions are added and scaled.
  EXPECT_NEAR(betweenness.at(0), 1.0, 1e-12);
  EXPECT_EQ(betweenness.at(1), 0.0);
  for (const CallDeadline& stop :
       {algorithm_test::past_deadline(), algorithm_test::cancelled_call()}) {
    CentralityParams stopped = p;
    stopped.deadline = stop;
    for (const Measure m : {Measure::Closeness, Measure::Betweenness}) {
      // Repeats the stop check at a size where the searches are pooled, so a stop there must also
      // surface as the timeout error and not as partial scores.
      const auto result = run(*graph, m, stopped);
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), kCallTimeoutText);
    }
  }
}

}  // namespace
}  // namespace centrality_tests
}  // namespace tarnel::engine::algorithms
