/*
 * Checks slots_compact, which closes the gaps left by tombstoned slots and renumbers what remains.
 * Live entries keep their order, and the type map, the node map and both ends of the edges must
 * follow the new numbers. The returned old_to_new table lets holders of old slot numbers translate
 * them, with no value for a reclaimed slot. An edge that still touches a tombstone makes the call
 * fail with the table untouched.
 */
#include "visual-core/model/slot_compaction.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarnel::visual {
namespace slot_compaction_tests {
namespace {

using Remap = std::vector<std::optional<std::uint32_t>>;

TEST(SlotsCompact, ReclaimsTombstonesAndRenumbersInOrder) {
  SlotTable table;
  ASSERT_TRUE(slot_for_type(table, "Person").has_value());  // 0
  for (std::uint32_t n = 0; n < 6; ++n) {                   // 1..6
    ASSERT_TRUE(slot_for_node(table, 10 + n, "Person", "p" + std::to_string(n)).has_value());
  }
  ASSERT_TRUE(slot_for_type(table, "City").has_value());  // 7
  ASSERT_TRUE(view_edge_insert(table, ViewEdge{std::nullopt, 0, 7, "LIVES_IN", true}));
  ASSERT_TRUE(view_edge_insert(table, ViewEdge{1, 2, 4, "KNOWS", false}));
  ASSERT_TRUE(view_edge_insert(table, ViewEdge{2, 6, 1, "KNOWS", false}));
  ASSERT_TRUE(view_edge_insert(table, ViewEdge{3, 3, 6, "KNOWS", false}));
  // Slots 3 and 5 hold nodes 12 and 14. Tombstoning them also drops the edge with id 3, which
  // starts at slot 3.
  const std::vector<std::uint32_t> collapse = {3, 5};
  ASSERT_EQ(tombstone_slots(table, collapse).size(), 2u);

  // The second argument comes back as protocol_version in the result.
  const auto compaction = slots_compact(table, 10);
  ASSERT_TRUE(compaction.has_value());
  EXPECT_EQ(compaction->protocol_version, 10u);
  // Indexed by old slot. Each live slot moves down by the number of tombstones before it: slot 4
  // passes one and becomes 3, slot 7 passes two and becomes 5.
  EXPECT_EQ(compaction->old_to_new, (Remap{0, 1, 2, std::nullopt, 3, std::nullopt, 4, 5}));
  EXPECT_EQ(compaction->slot_count, 6u);
  EXPECT_EQ(compaction->reclaimed, 2u);

  EXPECT_EQ(table.tombstone_count, 0u);
  // The counter drops from 8 to 6, so the next new slot follows directly after the last live
  // entry.
  EXPECT_EQ(table.next_slot, 6u);
  ASSERT_EQ(table.entries.size(), 6u);
  for (const SlotEntry& entry : table.entries) EXPECT_FALSE(entry.is_tombstone());
  EXPECT_EQ(table.entries[5], SlotEntry{SlotEntry::Type{"City"}});
  // Node 15 sat in slot 6 and keeps its type, title and node index; the slot number alone changes.
  EXPECT_EQ(table.entries[4], (SlotEntry{SlotEntry::Node{"Person", "p5", 15}}));
  EXPECT_EQ(table.type_slots.at("Person"), 0u);
  EXPECT_EQ(table.type_slots.at("City"), 5u);
  EXPECT_EQ(table.node_slots.size(), 4u);
  EXPECT_EQ(table.node_slots.at(10), 1u);
  EXPECT_EQ(table.node_slots.at(11), 2u);
  EXPECT_EQ(table.node_slots.at(13), 3u);
  EXPECT_EQ(table.node_slots.at(15), 4u);
  // The ends are renumbered and nothing else: 0 to 7 becomes 0 to 5, 2 to 4 becomes 2 to 3, and 6
  // to 1 becomes 4 to 1. Ids and order stay.
  const std::vector<ViewEdge> edges = {
      ViewEdge{std::nullopt, 0, 5, "LIVES_IN", true},
      ViewEdge{1, 2, 3, "KNOWS", false},
      ViewEdge{2, 4, 1, "KNOWS", false},
  };
  EXPECT_EQ(table.edges, edges);
}

TEST(SlotsCompact, ATableWithoutTombstonesKeepsItsSlots) {
  SlotTable table;
  ASSERT_TRUE(slot_for_type(table, "Person").has_value());
  ASSERT_TRUE(slot_for_node(table, 3, "Person", "Ada").has_value());
  const SlotTable before = table;
  const auto compaction = slots_compact(table, 10);
  ASSERT_TRUE(compaction.has_value());
  // With nothing to reclaim the result is still a full identity mapping, so callers can apply it
  // without a special case.
  EXPECT_EQ(compaction->old_to_new, (Remap{0, 1}));
  EXPECT_EQ(compaction->reclaimed, 0u);
  EXPECT_EQ(table, before);
}

TEST(SlotsCompact, RefusesAnEdgeLeftOnATombstoneAndChangesNothing) {
  SlotTable table;
  ASSERT_TRUE(slot_for_type(table, "Person").has_value());
  ASSERT_TRUE(slot_for_node(table, 3, "Person", "Ada").has_value());
  ASSERT_TRUE(slot_for_node(table, 4, "Person", "Bo").has_value());
  const std::vector<std::uint32_t> collapse = {1};
  ASSERT_EQ(tombstone_slots(table, collapse).size(), 1u);
  // An edge put back by hand onto the tombstone breaks the table's invariant.
  table.edges.push_back(ViewEdge{7, 1, 2, "KNOWS", false});
  const SlotTable before = table;
  const auto compaction = slots_compact(table, 10);
  ASSERT_FALSE(compaction.has_value());
  EXPECT_EQ(core_error_display(compaction.error()),
            "an edge endpoint was tombstoned without dropping the edge");
  // Compares the whole table, so a failure after part of the renumbering was done would be caught.
  EXPECT_EQ(table, before);
}

}  // namespace
}  // namespace slot_compaction_tests
}  // namespace tarnel::visual
