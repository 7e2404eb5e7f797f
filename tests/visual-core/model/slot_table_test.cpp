/*
 * Checks the table that assigns wire slots to types and nodes. Both draw numbers from one counter,
 * and asking again for something already placed returns its old slot. Edges join slots and are
 * kept free of duplicates. Collapsing a node turns its entry into a tombstone and drops its edges
 * but does not free the number, so tombstones pile up until compaction_due reports that
 * renumbering is worthwhile. Type slots are never tombstoned.
 */
#include "visual-core/model/slot_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::visual {
namespace slot_table_tests {
namespace {

// `types` type slots, then one node slot per node index 100, 101, ... of type "Person".
SlotTable table_of(std::uint32_t types, std::uint32_t nodes) {
  // Node n lands in slot types + n: table_of(2, 8) puts node 103 in slot 5. The tests below rely
  // on this numbering.
  SlotTable table;
  for (std::uint32_t t = 0; t < types; ++t) {
    EXPECT_TRUE(slot_for_type(table, "Type" + std::to_string(t)).has_value());
  }
  for (std::uint32_t n = 0; n < nodes; ++n) {
    EXPECT_TRUE(slot_for_node(table, 100 + n, "Person", "p" + std::to_string(n)).has_value());
  }
  return table;
}

// An edge with an id and without the meta flag; the edges between types below have no id and set
// the flag.
ViewEdge instance_edge(std::uint32_t id, std::uint32_t source, std::uint32_t target) {
  return ViewEdge{id, source, target, "KNOWS", false};
}

TEST(SlotForNode, GivesANodeItsFirstSlotAgain) {
  SlotTable table;
  const auto first = slot_for_node(table, 7, "Person", "Ada").value();
  // The node index alone identifies the node, so the different type and title are ignored and the
  // first entry stays as it was.
  const auto again = slot_for_node(table, 7, "City", "Other title").value();
  EXPECT_EQ(first.slot, 0u);
  EXPECT_TRUE(first.created);
  EXPECT_EQ(again.slot, 0u);
  EXPECT_FALSE(again.created);
  EXPECT_EQ(table.entries[0], (SlotEntry{SlotEntry::Node{"Person", "Ada", 7}}));
  EXPECT_EQ(table.next_slot, 1u);
}

TEST(SlotForNode, TypeAndNodeSlotsShareOneCounter) {
  SlotTable table = table_of(3, 0);
  const auto node = slot_for_node(table, 42, "Person", "Ada").value();
  EXPECT_EQ(node.slot, 3u);
  // Already placed in slot 1, so this takes no number; the new type on the next line gets 4.
  EXPECT_EQ(slot_for_type(table, "Type1").value(), 1u);
  EXPECT_EQ(slot_for_type(table, "Late").value(), 4u);
  EXPECT_EQ(table.next_slot, 5u);
  EXPECT_EQ(table.entries.size(), 5u);
  EXPECT_EQ(table.node_slots.at(42), 3u);
  EXPECT_EQ(table.type_slots.at("Late"), 4u);
}

TEST(SlotForNode, RefusesASlotBeyondTwoToTheTwentyFour) {
  SlotTable table;
  // The table's counter stands at the first slot that would alias as a 32-bit float.
  table.next_slot = kMaxSlot + 1;
  const auto node = slot_for_node(table, 1, "Person", "Ada");
  ASSERT_FALSE(node.has_value());
  EXPECT_EQ(core_error_display(node.error()),
            "slot space exhausted at 2^24: wire indices are f32 and would start aliasing");
  const auto type = slot_for_type(table, "Person");
  ASSERT_FALSE(type.has_value());
  EXPECT_EQ(core_error_display(type.error()),
            "slot space exhausted at 2^24: wire indices are f32 and would start aliasing");
  // A refusal must leave no trace, otherwise a map could point to a slot that was never made.
  EXPECT_TRUE(table.entries.empty());
  EXPECT_TRUE(table.node_slots.empty());
  EXPECT_TRUE(table.type_slots.empty());

  SlotTable last;
  // The highest permitted slot is still handed out. Setting the counter by hand leaves entries
  // shorter than the slot number, so the test reads the returned slot and does not index with it.
  last.next_slot = kMaxSlot;
  EXPECT_EQ(slot_for_node(last, 1, "Person", "Ada").value().slot, kMaxSlot);
}

TEST(ViewEdgeInsert, DropsDuplicatesByIdOrByEndsNameAndFlag) {
  // Slots 0 and 1 are types, 2 to 4 are nodes.
  SlotTable table = table_of(2, 3);
  struct Case {
    std::string name;
    ViewEdge edge;
    bool appended;
  };
  // The cases build on one another in one table, so their order matters. An edge with an id is a
  // duplicate when the id is known, whatever its ends: id 9 from 3 to 4 is dropped after id 9 from
  // 2 to 3. Without an id, both ends, the name and the meta flag must all match, and direction
  // counts.
  const Case cases[] = {
      {"a first instance edge", instance_edge(9, 2, 3), true},
      {"the same id between other slots", ViewEdge{9, 3, 4, "OTHER", false}, false},
      {"another id between the same slots", instance_edge(10, 2, 3), true},
      {"a meta edge", ViewEdge{std::nullopt, 0, 1, "LIVES_IN", true}, true},
      {"the same meta edge", ViewEdge{std::nullopt, 0, 1, "LIVES_IN", true}, false},
      {"a meta edge of another name", ViewEdge{std::nullopt, 0, 1, "WORKS_IN", true}, true},
      {"the same ends without id, not meta", ViewEdge{std::nullopt, 0, 1, "LIVES_IN", false}, true},
      {"reversed ends", ViewEdge{std::nullopt, 1, 0, "LIVES_IN", true}, true},
  };
  std::size_t expected_count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(view_edge_insert(table, c.edge), c.appended);
    if (c.appended) ++expected_count;
    EXPECT_EQ(table.edges.size(), expected_count);
  }
}

TEST(TombstoneSlots, TombstonesNodeSlotsOnceAndDropsTheirEdges) {
  // Two type slots, eight node slots: slots 0..9.
  SlotTable table = table_of(2, 8);
  ASSERT_TRUE(view_edge_insert(table, ViewEdge{std::nullopt, 0, 1, "META", true}));
  ASSERT_TRUE(view_edge_insert(table, instance_edge(1, 5, 6)));
  ASSERT_TRUE(view_edge_insert(table, instance_edge(2, 2, 3)));
  ASSERT_TRUE(view_edge_insert(table, instance_edge(3, 7, 5)));
  ASSERT_TRUE(view_edge_insert(table, instance_edge(4, 8, 9)));
  // Read before the collapse, because a tombstone no longer holds the node index.
  const std::uint32_t node_at_5 = std::get<SlotEntry::Node>(table.entries[5].shows).node;

  // A repeated slot is reported once, and 99 lies past the ten entries and is ignored.
  const std::vector<std::uint32_t> asked = {5, 5, 99};
  EXPECT_EQ(tombstone_slots(table, asked), (std::vector<std::uint32_t>{5}));
  EXPECT_TRUE(table.entries[5].is_tombstone());
  EXPECT_EQ(table.tombstone_count, 1u);
  // With the mapping gone, the node no longer resolves to the dead slot.
  EXPECT_FALSE(table.node_slots.contains(node_at_5));
  // The counter does not go back, so slot 5 is not given to another node.
  EXPECT_EQ(table.next_slot, 10u);
  // Edges 1 (5 to 6) and 3 (7 to 5) touch slot 5 at either end and go; the others keep their
  // order.
  ASSERT_EQ(table.edges.size(), 3u);
  EXPECT_EQ(table.edges[0].name, "META");
  EXPECT_EQ(table.edges[1].edge_id, std::optional<std::uint32_t>(2));
  EXPECT_EQ(table.edges[2].edge_id, std::optional<std::uint32_t>(4));
}

TEST(TombstoneSlots, NeverTombstonesATypeSlot) {
  SlotTable table = table_of(2, 2);
  ASSERT_TRUE(view_edge_insert(table, ViewEdge{std::nullopt, 0, 1, "META", true}));
  const std::vector<std::uint32_t> asked = {0, 1};
  // Asking for type slots is not an error. They are skipped, so the edge between them stays too.
  EXPECT_TRUE(tombstone_slots(table, asked).empty());
  EXPECT_EQ(table.tombstone_count, 0u);
  EXPECT_EQ(table.edges.size(), 1u);
  EXPECT_EQ(table.type_slots.size(), 2u);
}

TEST(CollapseTypeSlots, TombstonesTheLoadedNodesOfOneTypeInSlotOrder) {
  SlotTable table = table_of(2, 0);
  ASSERT_TRUE(slot_for_node(table, 1, "City", "Oslo").has_value());    // 2
  ASSERT_TRUE(slot_for_node(table, 2, "Person", "Ada").has_value());   // 3
  ASSERT_TRUE(slot_for_node(table, 3, "City", "Rome").has_value());    // 4
  ASSERT_TRUE(slot_for_node(table, 4, "Cityscape", "x").has_value());  // 5
  ASSERT_TRUE(slot_for_type(table, "City").has_value());               // 6
  // Type names match in full, so the Cityscape node in slot 5 stays, and so does slot 6, which
  // stands for the type City itself.
  EXPECT_EQ(collapse_type_slots(table, "City"), (std::vector<std::uint32_t>{2, 4}));
  EXPECT_FALSE(table.entries[6].is_tombstone());
  EXPECT_FALSE(table.entries[5].is_tombstone());
  // Slots 2 and 4 are already tombstones and are not reported a second time.
  EXPECT_EQ(collapse_all_nodes(table), (std::vector<std::uint32_t>{3, 5}));
  EXPECT_EQ(table.tombstone_count, 4u);
  EXPECT_TRUE(table.node_slots.empty());
  EXPECT_EQ(table.type_slots.size(), 3u);
}

TEST(CompactionDue, NeedsSixtyFourEntriesAndThreeTenthsTombstonesInSinglePrecision) {
  struct Case {
    std::uint32_t entries;
    std::uint32_t tombstones;
    bool due;
  };
  // At 64 entries, 19 tombstones are about 0.297 and 20 are 0.3125. 63 entries are too few even
  // with 40 tombstones. 30 of 100 sits on the threshold and counts: in single precision 30 / 100
  // rounds to the same value as 0.3f, whereas mixing in a double could tip the comparison.
  const Case cases[] = {
      {63, 40, false},  {64, 20, true}, {64, 19, false}, {100, 30, true},
      {100, 29, false}, {64, 64, true}, {0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.entries) + "/" + std::to_string(c.tombstones));
    // No type slots, because they cannot be tombstoned; this way the first slots, starting at 0,
    // are all nodes.
    SlotTable table = table_of(0, c.entries);
    std::vector<std::uint32_t> slots;
    for (std::uint32_t s = 0; s < c.tombstones; ++s) slots.push_back(s);
    // Confirms that the setup reached the intended ratio before the verdict is checked.
    ASSERT_EQ(tombstone_slots(table, slots).size(), c.tombstones);
    EXPECT_EQ(compaction_due(table), c.due);
  }
}

}  // namespace
}  // namespace slot_table_tests
}  // namespace tarnel::visual
