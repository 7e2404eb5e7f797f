/*
 * Checks how a node's labels, and the nodes that carry a type, are worked out from three sources:
 * the primary type in the record, the type index and the secondary-label lists. The fixture fills
 * the index and the lists by hand, so they can name a slot that is no longer live. The tests then
 * read the same graph by node and by type name, and flip single fields to show which source an
 * answer depends on.
 */
#include "engine/graph/core/node_labels.h"

#include <gtest/gtest.h>

namespace tarnel::engine {
namespace node_labels_tests {
namespace {

NodeRecord typed(InternedKey type) {
  NodeRecord r;
  r.node_type = type;
  r.set_own_properties(OwnProperties{});
  return r;
}

// Nodes 0 (A), 1 (A), 2 (B), vacant 3; secondary labels Zeta {0, 2}, Alpha {0}, A {1, 3}.
struct LabelledGraph {
  DirGraph g = new_graph();
  InternedKey a, b, alpha, zeta;

  LabelledGraph() {
    a = *g.interner.intern("A");
    b = *g.interner.intern("B");
    zeta = *g.interner.intern("Zeta");
    alpha = *g.interner.intern("Alpha");
    StableGraph slots;
    slots.add_node(typed(a));
    slots.add_node(typed(a));
    slots.add_node(typed(b));
    slots.add_node(typed(b));
    // Slot 3 had type B and is now vacant. The index list for B leaves it out, but the secondary
    // list for A still names it.
    slots.remove_node(3);
    g.backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
    g.type_index.live["A"] = {
        std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{0, 1})};
    g.type_index.live["B"] = {
        std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{2})};
    g.secondary_labels[zeta] = {0, 2};
    g.secondary_labels[alpha] = {0};
    g.secondary_labels[a] = {1, 3};
    g.has_secondary_labels = true;
  }
};

TEST(NodeLabels, PrimaryTypeThenSecondaryLabelsByName) {
  LabelledGraph l;
  // Zeta was interned and stored before Alpha, yet Alpha comes first here, so neither order
  // decides the result.
  EXPECT_EQ(node_label_keys(l.g, 0), (std::vector<InternedKey>{l.a, l.alpha, l.zeta}));
  EXPECT_EQ(node_label_keys(l.g, 2), (std::vector<InternedKey>{l.b, l.zeta}));
  EXPECT_TRUE(node_label_keys(l.g, 3).empty());  // not live
  EXPECT_EQ(node_secondary_labels(l.g, 3), (std::vector<InternedKey>{l.a}));
  // With the flag off the filled lists are ignored, so code that fills secondary_labels must set
  // the flag too.
  l.g.has_secondary_labels = false;
  EXPECT_EQ(node_label_keys(l.g, 0), (std::vector<InternedKey>{l.a}));
}

TEST(NodeLabels, HasTypeThroughPrimaryOrSecondaryLabel) {
  LabelledGraph l;
  struct Case {
    std::string name;
    std::uint32_t node;
    InternedKey type;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"primary", 2, l.b, true},
      {"secondary", 2, l.zeta, true},
      {"neither", 1, l.zeta, false},
      {"vacant node through a label list", 3, l.a, true},
      {"vacant node, its old type", 3, l.b, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(node_has_type(l.g, c.node, c.type), c.expected);
  }
}

TEST(NodeLabels, NodesOfTypeAppendTheSameNamedLabelUnchanged) {
  LabelledGraph l;
  // Node 1 has primary type A and the secondary label A: listed and counted twice.
  EXPECT_EQ(nodes_of_type(l.g, "A"), (std::vector<std::uint32_t>{0, 1, 1, 3}));
  EXPECT_EQ(count_nodes_of_type(l.g, "A"), 4u);
  EXPECT_EQ(nodes_of_type(l.g, "Zeta"), (std::vector<std::uint32_t>{0, 2}));
  EXPECT_EQ(count_nodes_of_type(l.g, "B"), 1u);
  EXPECT_TRUE(nodes_of_type(l.g, "Nothing").empty());
  EXPECT_EQ(count_nodes_of_type(l.g, "Nothing"), 0u);
  l.g.type_index.removed.insert("B");
  l.g.type_index.live.erase("B");
  // The count follows the index: node 2 still has type B in its record, but the answer drops from
  // 1 to 0.
  EXPECT_EQ(count_nodes_of_type(l.g, "B"), 0u);
}

}  // namespace
}  // namespace node_labels_tests
}  // namespace tarnel::engine
