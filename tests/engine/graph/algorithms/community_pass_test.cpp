// Local moving: the gain with its γ/(4m²) penalty, self-loops, the tie-break, the sweep limit and
// the stop on the deadline, over adjacency lists and over the storage view.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/community_pass.h"
#include "tests/engine/graph/algorithms/community_test_graph.h"

namespace tarnel::engine::algorithms {
namespace community_pass_tests {
namespace {

using community_test::passed_deadline;
using community_test::text;

std::string pass_text(const CommunityAdjacency& adjacency, double m, const Partition* initial,
                      double resolution = 1.0, const CallDeadline& deadline = {}) {
  const auto result = community_pass(adjacency, m, initial, deadline, resolution);
  if (!result) return "error";
  return text(*result);
}

TEST(CommunityPass, MovesWhileTheGainIsPositive) {
  struct Case {
    const char* name;
    CommunityAdjacency adjacency;
    double m;
    Partition initial;  // empty: singletons
    double resolution;
    std::string expected;
  };
  const Case cases[] = {
      // Gain of node 0 joining node 1: 1 − 0.25 = 0.75.
      {"one edge", {{{1, 1.0}}, {{0, 1.0}}}, 1.0, {}, 1.0, "[1 1]"},
      // m 3, k 3 each: 1/3 − 9/36 = 1/12 > 0 (with γ/(2m²) it would be negative).
      {"one edge and two self-loops",
       {{{0, 2.0}, {1, 1.0}}, {{0, 1.0}, {1, 2.0}}},
       3.0,
       {},
       1.0,
       "[1 1]"},
      {"a high resolution keeps them apart", {{{1, 1.0}}, {{0, 1.0}}}, 1.0, {}, 10.0, "[0 1]"},
      {"a node whose only edge is a self-loop", {{{0, 2.0}}, {}}, 1.0, {}, 1.0, "[0 1]"},
      // Node 0 between node 1 (community 3) and node 2 (community 5), equal gains: the first
      // touched wins, and node 2 follows.
      {"equal gains, first touched",
       {{{1, 1.0}, {2, 1.0}}, {{0, 1.0}}, {{0, 1.0}}, {}, {}, {}},
       2.0,
       {0, 3, 5, 1, 2, 4},
       1.0,
       "[3 3 3 1 2 4]"},
      {"equal gains, first touched the other way",
       {{{1, 1.0}, {2, 1.0}}, {{0, 1.0}}, {{0, 1.0}}, {}, {}, {}},
       2.0,
       {0, 5, 3, 1, 2, 4},
       1.0,
       "[5 5 5 1 2 4]"},
      // Weights that cancel: community 1 falls back to 0 and is touched again; k of node 2 is -1.
      {"cancelling weights",
       {{{1, 1.0}, {2, -1.0}, {3, 1.0}}, {{0, 1.0}}, {{0, -1.0}}, {{0, 1.0}}},
       1.0,
       {0, 1, 1, 1},
       1.0,
       "[1 1 1 1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Partition* initial = c.initial.empty() ? nullptr : &c.initial;
    EXPECT_EQ(pass_text(c.adjacency, c.m, initial, c.resolution), c.expected);
  }
}

TEST(CommunityPass, ZeroTotalWeightReturnsAtOnce) {
  const CommunityAdjacency none = {{}, {}, {}};
  // No sweep runs, so a passed deadline is not even seen.
  EXPECT_EQ(pass_text(none, 0.0, nullptr, 1.0, passed_deadline()), "[0 1 2]");
  const Partition given = {2, 2, 0};
  EXPECT_EQ(pass_text(none, 0.0, &given, 1.0, passed_deadline()), "[2 2 0]");
  EXPECT_EQ(pass_text({}, 1.0, nullptr, 1.0, passed_deadline()), "[]");
  // Zero-weight edges: m is 0 as well.
  const CommunityAdjacency zero = {{{1, 0.0}}, {{0, 0.0}}};
  EXPECT_EQ(pass_text(zero, 0.0, nullptr), "[0 1]");
}

TEST(CommunityPass, StopsOnThePassedDeadlineOrTheCancelFlag) {
  const CommunityAdjacency edge = {{{1, 1.0}}, {{0, 1.0}}};
  const auto late = community_pass(edge, 1.0, nullptr, passed_deadline(), 1.0);
  ASSERT_FALSE(late.has_value());
  const auto* failure = late.error().as<EngineError::CypherExecution>();
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->message, call_timeout_error());

  CallDeadline cancelled;
  cancelled.cancel = CancelFlag{};
  cancelled.cancel->cancel();
  EXPECT_FALSE(community_pass(edge, 1.0, nullptr, cancelled, 1.0).has_value());
}

TEST(CommunityPass, TheHundredthSweepEndsThePass) {
  // A path of 150 nodes whose last node carries a heavy self-loop: at a low resolution the big
  // community grows by about one node per sweep from the far end, which takes more than 100
  // sweeps; the pass returns what the 100th sweep left, from which another pass still moves.
  constexpr std::uint64_t n = 150;
  CommunityAdjacency path(n);
  for (std::uint64_t i = 0; i + 1 < n; ++i) {
    path[i].push_back({i + 1, 1.0});
    path[i + 1].push_back({i, 1.0});
  }
  for (auto& list : path) std::ranges::sort(list, {}, &CommunityLink::neighbour);
  path[n - 1].push_back({n - 1, 2000.0});
  const double m = (n - 1) + 1000.0;
  const auto first = community_pass(path, m, nullptr, {}, 0.1);
  ASSERT_TRUE(first.has_value());
  const auto second = community_pass(path, m, &*first, {}, 0.1);
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*first, *second);
}

TEST(CommunityPass, StorageFormMatchesTheListFormOnTieFreeGraphs) {
  // Two triangles joined by one edge, and a pendant node with a self-loop.
  const match_test::Graph g = community_test::unit_graph(
      7, {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {2, 3}, {6, 6}, {6, 5}});
  for (const match_test::Backend backend :
       {match_test::Backend::Mapped, match_test::Backend::Disk}) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    const CommunityStorageView view = community_storage_view(*graph, std::nullopt, std::nullopt);
    const CommunityGraph built = build_community_graph(*graph, std::nullopt, std::nullopt, nullptr);
    const auto storage = community_pass_storage(view, {}, 1.0);
    const auto lists = community_pass(built.adjacency, built.total_weight, nullptr, {}, 1.0);
    ASSERT_TRUE(storage.has_value());
    ASSERT_TRUE(lists.has_value());
    EXPECT_EQ(renumber_communities(*storage).first, renumber_communities(*lists).first);
    EXPECT_EQ(text(renumber_communities(*storage).first), "[0 0 0 1 1 1 1]");
    EXPECT_FALSE(community_pass_storage(view, passed_deadline(), 1.0).has_value());
  }
}

}  // namespace
}  // namespace community_pass_tests
}  // namespace tarnel::engine::algorithms
