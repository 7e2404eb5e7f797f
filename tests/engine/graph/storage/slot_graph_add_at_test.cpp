/*
 * Inserts nodes at chosen indexes and checks which indexes later plain inserts receive, since that
 * order reveals the free list. An index that is already taken must not be overwritten.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/storage/slot_graph.h"

namespace tarnel::engine {
namespace slot_graph_add_at_tests {
namespace {

using Graph = SlotGraph<std::string, int>;

TEST(SlotGraphAddAt, PlacesANodeAtExactlyTheIndexAndKeepsTheFreeListWhole) {
  struct Case {
    std::string name;
    std::vector<std::uint32_t> removed;  // of nodes 0..3
    std::uint32_t at;
    std::vector<std::uint32_t> later;  // where plain inserts go afterwards
  };
  // Removing 1, 2, 3 leaves the free list 3, 2, 1, so taking 2 from its middle leaves 3, 1 and
  // then growth at 4. Inserting at 6 when four slots exist vacates 4 and 5, with 5 at the head.
  const std::vector<Case> cases = {
      {"vacant slot in the middle of the free list", {1, 2, 3}, 2, {3, 1, 4}},
      {"vacant slot at the head", {1, 2}, 2, {1, 4}},
      {"past the end: the gap joins the free list", {}, 6, {5, 4, 7}},
      {"right at the end", {0}, 4, {0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Graph g;
    for (const char* name : {"a", "b", "c", "d"}) g.add_node(name);
    for (const std::uint32_t n : c.removed) g.remove_node(n);
    const std::size_t before = g.node_count();
    EXPECT_EQ(g.add_node_at(c.at, "x"), c.at);
    EXPECT_EQ(*g.node_weight(c.at), "x");
    EXPECT_EQ(g.node_count(), before + 1);
    std::vector<std::uint32_t> later;
    for (std::size_t i = 0; i < c.later.size(); ++i) later.push_back(g.add_node("y"));
    EXPECT_EQ(later, c.later);
  }
}

TEST(SlotGraphAddAt, AnOccupiedIndexFallsBackToAPlainInsert) {
  Graph g;
  g.add_node("a");
  g.add_node("b");
  // With no vacant slot, the plain insert appends at 2 and node 1 keeps its weight.
  EXPECT_EQ(g.add_node_at(1, "x"), 2u);
  EXPECT_EQ(*g.node_weight(1), "b");
  EXPECT_TRUE(g.node_index_left());
  EXPECT_TRUE(g.edge_index_left());
}

}  // namespace
}  // namespace slot_graph_add_at_tests
}  // namespace tarnel::engine
