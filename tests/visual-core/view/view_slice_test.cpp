/*
 * Checks view_finish_slice, which turns a changed view into the slice, points and links sent out,
 * and records the result in last_slice. Tests build a view with view_of_nodes, change it or pass a
 * first slot directly, then inspect both the result and the view, which the call may renumber by
 * compacting it.
 */
#include "visual-core/view/view_slice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "visual-core/slots/spiral_positions.h"

namespace tarnel::visual {
namespace view_slice_tests {
namespace {

// `count` node slots (node i at slot i) with an edge between each even slot and the next.
SharedView view_of_nodes(std::uint32_t count) {
  SlotTable table;
  for (std::uint32_t node = 0; node < count; ++node) {
    EXPECT_TRUE(slot_for_node(table, node, "N", "n").has_value());
  }
  // The edge id equals its source slot. Testing slot + 1 < count leaves the last slot of an odd
  // count without an edge, and also handles a count of 0.
  for (std::uint32_t slot = 0; slot + 1 < count; slot += 2) {
    view_edge_insert(table, ViewEdge{slot, slot, slot + 1, "R", false});
  }
  return shared_view_new(std::move(table));
}

TEST(ViewFinishSlice, CompactsAfterACollapseAndNumbersEachPartAsClientsApplyThem) {
  SharedView view = view_of_nodes(64);
  // Slots 0, 2, ..., 38: twenty tombstones of 64, a share of 0.3125.
  std::vector<std::uint32_t> collapse;
  for (std::uint32_t slot = 0; slot < 40; slot += 2) collapse.push_back(slot);
  // Tombstoning comes first, because view_finish_slice decides on compaction from the tombstones
  // already in the table.
  const std::vector<std::uint32_t> tombstoned = tombstone_slots(view.slots, collapse);
  ASSERT_EQ(tombstoned.size(), 20u);

  const auto result = view_finish_slice(view, MutationKind::Collapse, 64, {}, tombstoned,
                                        {20, 20, false}, {0, 0, false});
  ASSERT_TRUE(result.has_value());
  ASSERT_TRUE(result->compaction.has_value());
  EXPECT_EQ(result->compaction->old_to_new.size(), 64u);
  // A tombstoned slot maps to nothing. Survivors close up in order: the twenty odd slots 1 to 39
  // become 0 to 19, and 40 to 63 become 20 to 43.
  EXPECT_EQ(result->compaction->old_to_new[0], std::nullopt);
  EXPECT_EQ(result->compaction->old_to_new[1], std::optional<std::uint32_t>(0));
  EXPECT_EQ(result->compaction->old_to_new[63], std::optional<std::uint32_t>(43));
  const GraphSliceMeta& slice = result->slice;
  // The call was given first slot 64, but compaction renumbers everything, so the points must
  // cover all 44 slots from 0.
  EXPECT_EQ(slice.first_slot, 0u);
  EXPECT_EQ(slice.slot_count, 44u);
  EXPECT_EQ(slice.tombstone_count, 0u);
  // Tombstones keep the numbers from before the compaction.
  EXPECT_EQ(slice.tombstones, tombstoned);
  EXPECT_EQ(result->points, spiral_slot_positions(0, 44));
  // The twelve surviving edges join old slots 40..63, now 20..43.
  ASSERT_EQ(slice.edges.size(), 12u);
  EXPECT_EQ(slice.edges.front().source_slot, 20u);
  EXPECT_EQ(slice.edges.front().target_slot, 21u);
  // Two floats for each edge, source then target, in the new numbering: 12 edges give 24, from
  // source 20 to the last target 43.
  ASSERT_EQ(result->links.size(), 24u);
  EXPECT_EQ(result->links[0], 20.0f);
  EXPECT_EQ(result->links[23], 43.0f);
  EXPECT_EQ(view.slots.next_slot, 44u);
  ASSERT_TRUE(view.last_slice.has_value());
  EXPECT_EQ(view.last_slice->kind, MutationKind::Collapse);
  EXPECT_EQ(view.last_slice->banner, std::nullopt);
}

TEST(ViewFinishSlice, WithoutCompactionPointsStartAtTheFirstNewSlot) {
  SharedView view = view_of_nodes(10);
  const SliceNode node{NodeHandle{"g", 9}, RecordCell::null(), 9, 9, "N", "n", std::nullopt};
  const auto result =
      view_finish_slice(view, MutationKind::Search, 8, {node}, {}, {1, 1, false}, {1, 1, false});
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->compaction.has_value());
  EXPECT_EQ(result->slice.first_slot, 8u);
  // The table has ten slots and the first new one is 8, so two points follow, for slots 8 and 9.
  EXPECT_EQ(result->slice.slot_count, 10u);
  EXPECT_EQ(result->points, spiral_slot_positions(8, 2));
  EXPECT_EQ(result->slice.nodes, std::vector<SliceNode>{node});
  // Edges and links describe the whole table, including edges that lie entirely below the first
  // new slot.
  EXPECT_EQ(result->slice.edges, view.slots.edges);
  EXPECT_EQ(result->links.size(), 2 * view.slots.edges.size());
  EXPECT_EQ(result->slice.protocol_version, 10u);
}

TEST(ViewFinishSlice, RecordsTheBannerOfTheBounds) {
  struct Case {
    std::string name;
    MutationKind kind;
    BoundInfo bound;
    BoundInfo link_bound;
    std::optional<std::string> banner;
  };
  // The flag decides whether a banner appears, not the numbers: {3, 5, false} gives none although
  // 3 is below 5.
  const Case cases[] = {
      {"nodes cut", MutationKind::Expand, {1000, 2500, true}, {}, "showing 1,000 of 2,500 nodes"},
      {"a collapse",
       MutationKind::Collapse,
       {1000, 2500, true},
       {},
       "showing 1,000 of 2,500 collapsed"},
      {"links cut", MutationKind::Query, {3, 3, false}, {3, 5, true}, "showing 3 of up to 5 links"},
      {"nothing cut", MutationKind::Query, {3, 3, false}, {3, 5, false}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh view for each case keeps last_slice from carrying over from the case before.
    SharedView view = view_of_nodes(2);
    const auto result = view_finish_slice(view, c.kind, 2, {}, {}, c.bound, c.link_bound);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(view.last_slice, (LastSlice{c.kind, c.bound, c.link_bound, c.banner}));
  }
}

}  // namespace
}  // namespace view_slice_tests
}  // namespace tarnel::visual
