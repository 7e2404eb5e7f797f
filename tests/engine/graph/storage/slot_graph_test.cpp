/*
 * Adds and removes nodes and edges in small graphs and checks the edge lists, the counts and which
 * slots get reused. Nodes and edges are addressed by slot index, and removing one leaves the other
 * indexes as they were. Vacant slots are handed out again newest first, so the order of removals
 * in a test decides the indexes it expects later.
 */
#include "engine/graph/storage/slot_graph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::engine {
namespace slot_graph_tests {
namespace {

using Graph = SlotGraph<std::string, int>;

// Walks one edge list from its head until kNoIndex, so the result keeps list order and a wrong
// link shows up as a wrong sequence.
std::vector<std::uint32_t> list(const Graph& g, std::uint32_t n, Direction d) {
  std::vector<std::uint32_t> out;
  for (auto e = g.first_edge(n, d); e != kNoIndex; e = g.next_edge(e, d)) out.push_back(e);
  return out;
}

TEST(SlotGraph, NewEdgesGoToTheHeadOfBothLists) {
  Graph g;
  const auto a = g.add_node("a");
  const auto b = g.add_node("b");
  const auto e0 = *g.add_edge(a, b, 10);
  const auto e1 = *g.add_edge(a, b, 11);
  const auto e2 = *g.add_edge(b, a, 12);
  EXPECT_EQ(list(g, a, Direction::Outgoing), (std::vector<std::uint32_t>{e1, e0}));
  EXPECT_EQ(list(g, b, Direction::Incoming), (std::vector<std::uint32_t>{e1, e0}));
  EXPECT_EQ(list(g, a, Direction::Incoming), (std::vector<std::uint32_t>{e2}));
  EXPECT_EQ(g.edge_endpoints(e2), (std::pair<std::uint32_t, std::uint32_t>{b, a}));
  EXPECT_EQ(g.node_count(), 2u);
  EXPECT_EQ(g.edge_count(), 3u);
}

TEST(SlotGraph, RemovalsKeepOtherIndexesAndVacantSlotsAreReusedHeadFirst) {
  Graph g;
  for (const char* name : {"a", "b", "c", "d"}) g.add_node(name);
  // The edge joins the two nodes that stay, on either side of the ones removed, so a shift of
  // indexes would change its endpoints.
  const auto e = *g.add_edge(0, 3, 1);
  ASSERT_TRUE(g.remove_node(1).has_value());
  ASSERT_TRUE(g.remove_node(2).has_value());
  // The bound counts slots, vacant ones included, while the count covers live nodes.
  EXPECT_EQ(g.node_bound(), 4u);
  EXPECT_EQ(g.node_count(), 2u);
  EXPECT_EQ(*g.node_weight(3), "d");
  EXPECT_EQ(g.node_weight(1), nullptr);
  EXPECT_EQ(g.edge_endpoints(e), (std::pair<std::uint32_t, std::uint32_t>{0, 3}));
  // Most recently vacated first, then the array grows.
  EXPECT_EQ(g.add_node("x"), 2u);
  EXPECT_EQ(g.add_node("y"), 1u);
  EXPECT_EQ(g.add_node("z"), 4u);
}

TEST(SlotGraph, RemovingANodeRemovesItsEdgesFromThePeersLists) {
  Graph g;
  for (const char* name : {"a", "b", "c"}) g.add_node(name);
  const auto ab = *g.add_edge(0, 1, 1);
  const auto cb = *g.add_edge(2, 1, 2);
  const auto bb = *g.add_edge(1, 1, 3);  // a self-loop sits in both of b's lists
  g.remove_node(0);
  EXPECT_FALSE(g.contains_edge(ab));
  // Edge 0→1 has been unlinked from the list of the node that stays; the other two keep their
  // order, newest first.
  EXPECT_EQ(list(g, 1, Direction::Incoming), (std::vector<std::uint32_t>{bb, cb}));
  g.remove_node(1);
  EXPECT_EQ(g.edge_count(), 0u);
  EXPECT_TRUE(list(g, 2, Direction::Outgoing).empty());
  // Edge slots are reused newest-vacated first: the outgoing list went first, then the incoming.
  g.add_node("d");
  // Edge slots were vacated in the order ab, bb, cb, so cb is now at the head and bb follows.
  EXPECT_EQ(*g.add_edge(2, 2, 9), cb);
  EXPECT_EQ(*g.add_edge(2, 2, 8), bb);
}

TEST(SlotGraph, RefusesEdgesToVacantOrUnknownNodes) {
  Graph g;
  g.add_node("a");
  g.add_node("b");
  g.remove_node(1);
  struct Case {
    std::string name;
    std::uint32_t source, target;
  };
  // Index 7 lies past the two slots, and kNoIndex is the end-of-list marker, which must not pass
  // as a node.
  for (const auto& c : std::vector<Case>{{"vacant target", 0, 1},
                                         {"vacant source", 1, 0},
                                         {"unknown target", 0, 7},
                                         {"none", 0, kNoIndex}}) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(g.add_edge(c.source, c.target, 0).has_value());
  }
  EXPECT_EQ(g.edge_count(), 0u);
  // A vacant node and one past the end both read as having an empty list.
  EXPECT_EQ(g.first_edge(1, Direction::Outgoing), kNoIndex);
  EXPECT_EQ(g.first_edge(99, Direction::Incoming), kNoIndex);
}

}  // namespace
}  // namespace slot_graph_tests
}  // namespace tarnel::engine
