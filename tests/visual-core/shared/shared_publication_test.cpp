/*
 * Checks what a session publishes about its view: the metadata record, the point array and the
 * link array. The tests put a slot table into a view, wrap it in a session over a three-node
 * graph, and read it back through the sync, full-slice, snapshot or history call. A test that
 * needs another state clones the view, edits the copy and makes a second session value from it, so
 * the first stays usable for comparison. Slot numbers tie the results together: slot s owns floats
 * 2s and 2s+1 of the points, and a link is a pair of slots.
 */
#include "visual-core/shared/shared_publication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/history/history_recording.h"
#include "visual-core/slots/spiral_positions.h"

namespace tarnel::visual {
namespace shared_publication_tests {
namespace {

using engine::Value;

// Nodes 0 (id 7), 1 (id 2^53), 2 (id "k").
std::shared_ptr<engine::DirGraph> fixture_graph() {
  fixtures::ContainerDescription g;
  g.nodes.push_back(fixtures::ContainerNode{Value::int64(7), Value::string("a"), "T", {}});
  g.nodes.push_back(
      fixtures::ContainerNode{Value::int64(std::int64_t{1} << 53), Value::string("b"), "T", {}});
  g.nodes.push_back(fixtures::ContainerNode{Value::string("k"), Value::string("c"), "U", {}});
  const std::string bytes = fixtures::write_container(g);
  auto loaded = engine::open_graph_bytes(fixtures::byte_span(bytes), {});
  // EXPECT is used because ASSERT needs a function returning void; a failed load is reported here
  // and the caller gets null. The error is read only on failure, since the macro skips its
  // streamed part when the check holds.
  EXPECT_TRUE(loaded.has_value()) << loaded.error().message;
  return loaded ? *loaded : nullptr;
}

// Type slots T 0 and U 1 with a meta edge.
SlotTable type_slots() {
  SlotTable table;
  EXPECT_TRUE(slot_for_type(table, "T").has_value());
  EXPECT_TRUE(slot_for_type(table, "U").has_value());
  view_edge_insert(table, ViewEdge{std::nullopt, 0, 1, "R", true});
  return table;
}

std::unique_ptr<Session> make_session(SharedView view, std::shared_ptr<engine::DirGraph> graph) {
  SessionIdentity identity;
  identity.graph = "fixture.trn";
  identity.generation = "1-2-3";
  identity.store = std::move(graph);
  return std::make_unique<Session>(std::move(identity), std::move(view));
}

TEST(SharedPublication, AFreshSessionPublishesItsTypeSlots) {
  const auto session = make_session(shared_view_new(type_slots()), fixture_graph());
  const auto publication = session_sync_publication(*session);
  ASSERT_TRUE(publication.has_value());
  const SharedSnapshotMeta& meta = publication->meta;
  EXPECT_EQ(meta.stamp, (RevisionStamp{"1-2-3", "0"}));
  EXPECT_EQ(meta.topology_revision, "0");
  EXPECT_EQ(meta.subset_revision, "0");
  EXPECT_EQ(meta.content_revision, "0");
  EXPECT_TRUE(meta.history.entries.empty());
  EXPECT_EQ(meta.history.oldest_available, std::nullopt);
  EXPECT_EQ(meta.history.evicted_count, "0");
  EXPECT_EQ(meta.slice.kind, MutationKind::Sync);
  EXPECT_EQ(meta.slice.protocol_version, 10u);
  EXPECT_TRUE(meta.slice.nodes.empty());
  EXPECT_TRUE(meta.slice.tombstones.empty());
  EXPECT_EQ(meta.slice.slot_count, 2u);
  EXPECT_EQ(meta.slice.edges.size(), 1u);
  // The node bound is zero because type slots are not counted as nodes, while the meta edge does
  // count in the link bound.
  EXPECT_EQ(meta.slice.bound, (BoundInfo{0, 0, false}));
  EXPECT_EQ(meta.slice.link_bound, (BoundInfo{1, 1, false}));
  EXPECT_EQ(meta.layout, std::nullopt);
  EXPECT_EQ(meta.layout_kernel, LayoutKernel::Simulation);
  // Two slots give four floats, two per slot. The values are exact binary fractions, so the
  // literals lose nothing in a float and can be compared with ==.
  const std::vector<float> points = {-4.6328125f, 25.5078125f, 153.609375f, -0.1484375f};
  EXPECT_EQ(publication->points, points);
  EXPECT_EQ(publication->links, (std::vector<float>{0.0f, 1.0f}));
}

class SharedPublicationOfNodes : public ::testing::Test {
 protected:
  // Leaves the types in slots 0 and 1, nodes 0 and 2 in slots 2 and 4, and a tombstone in slot 3.
  // A failed ASSERT ends the setup, and the framework then skips the test body, so no test runs
  // with a null session_.
  void SetUp() override {
    SlotTable table = type_slots();
    // Slots are handed out in order after the two type slots, so node n gets slot n + 2.
    for (std::uint32_t node = 0; node < 3; ++node) {
      ASSERT_TRUE(slot_for_node(table, node, node == 2 ? "U" : "T", "t").has_value());
    }
    view_edge_insert(table, ViewEdge{5, 2, 4, "S", false});
    const std::uint32_t collapse[] = {3};
    ASSERT_EQ(tombstone_slots(table, collapse).size(), 1u);
    SharedView view = shared_view_new(std::move(table));
    view.revision = 41;
    view.content_revision = 40;
    view.caption_by = "name";
    session_ = make_session(std::move(view), fixture_graph());
  }

  std::unique_ptr<Session> session_;
};

TEST_F(SharedPublicationOfNodes, TheFullSliceListsNodesTombstonesAndEdges) {
  const auto full = session_full_slice(*session_);
  ASSERT_TRUE(full.has_value());
  const GraphSliceMeta& slice = full->slice;
  ASSERT_EQ(slice.nodes.size(), 2u);
  EXPECT_EQ(slice.nodes[0].slot, 2u);
  EXPECT_EQ(slice.nodes[0].node_id, 0u);
  EXPECT_EQ(slice.nodes[0].handle, (NodeHandle{"1-2-3", 0}));
  EXPECT_EQ(slice.nodes[0].typed_key, RecordCell::value(TypedValue::int64("7")));
  ASSERT_TRUE(slice.nodes[0].key.has_value());
  EXPECT_EQ(engine::json::to_json_text(*slice.nodes[0].key), "7");
  EXPECT_EQ(slice.nodes[1].slot, 4u);
  EXPECT_EQ(slice.nodes[1].node_type, "U");
  EXPECT_EQ(engine::json::to_json_text(*slice.nodes[1].key), "\"k\"");
  EXPECT_EQ(slice.tombstones, (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(slice.tombstone_count, 1u);
  // The tombstone still counts as a slot, 2 types + 3 nodes = 5, but not in the node bound of 2.
  EXPECT_EQ(slice.slot_count, 5u);
  EXPECT_EQ(slice.bound, (BoundInfo{2, 2, false}));
  EXPECT_EQ(slice.link_bound, (BoundInfo{2, 2, false}));

  // Spiral positions, NaN at the tombstone.
  const std::vector<float> spiral = spiral_slot_positions(0, 5);
  ASSERT_EQ(full->points.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    // i / 2 is the slot, so floats 6 and 7 belong to the tombstone. They need isnan because NaN is
    // not equal to itself.
    if (i / 2 == 3) {
      EXPECT_TRUE(std::isnan(full->points[i]));
    } else {
      EXPECT_EQ(full->points[i], spiral[i]);
    }
  }
  EXPECT_EQ(full->links, (std::vector<float>{0.0f, 1.0f, 2.0f, 4.0f}));
}

TEST_F(SharedPublicationOfNodes, AnIdFromTwoTo53OnHasATypedKeyButNoPlainKey) {
  SharedView view = session_clone_view(*session_).value();
  // Node 1 held slot 3 until it was tombstoned. It is listed after slot 4 below, so it gets a new
  // slot instead of its old one back.
  ASSERT_TRUE(slot_for_node(view.slots, 1, "T", "b").has_value());
  const auto value = session_with_view(*session_, std::move(view));
  const auto full = session_full_slice(*value);
  ASSERT_TRUE(full.has_value());
  ASSERT_EQ(full->slice.nodes.size(), 3u);
  EXPECT_EQ(full->slice.nodes[2].node_id, 1u);
  EXPECT_EQ(full->slice.nodes[2].typed_key,
            RecordCell::value(TypedValue::int64("9007199254740992")));
  // From 2^53 on, a double cannot hold every integer: 2^53 and 2^53 + 1 read back as the same
  // number. The plain JSON key is therefore left out, and the typed key carries the id as text.
  EXPECT_EQ(full->slice.nodes[2].key, std::nullopt);
}

TEST_F(SharedPublicationOfNodes, PublishesTheServerLayoutsPointsWhileItIsHeld) {
  SharedView view = session_clone_view(*session_).value();
  LayoutMeta meta;
  meta.kernel_chosen = LayoutKernel::Force;
  meta.slot_count = 5;
  const std::vector<float> points = {1, 2, 3, 4, 5, 6, NAN, NAN, 9, 10};
  view.layout = ServerLayout{meta, points};
  view.layout_kernel = LayoutKernel::Force;
  const auto with_layout = session_with_view(*session_, std::move(view));
  const auto published = session_snapshot_meta(*with_layout);
  ASSERT_TRUE(published.has_value());
  EXPECT_EQ(published->meta.layout, std::optional<LayoutMeta>(meta));
  // The arrays cannot be compared as a whole, since their NaNs would make == false. The size is
  // asserted first because the next checks index into the array.
  ASSERT_EQ(published->points.size(), points.size());
  EXPECT_EQ(published->points[8], 9.0f);
  EXPECT_TRUE(std::isnan(published->points[6]));

  SharedView dropped = session_clone_view(*with_layout).value();
  // Just the held layout goes; layout_kernel stays at Force, and the points still fall back to the
  // spiral.
  dropped.layout.reset();
  const auto without = session_with_view(*session_, std::move(dropped));
  const auto republished = session_snapshot_meta(*without);
  ASSERT_TRUE(republished.has_value());
  EXPECT_EQ(republished->meta.layout, std::nullopt);
  EXPECT_EQ(republished->points[8], spiral_slot_positions(4, 1)[0]);
}

TEST_F(SharedPublicationOfNodes, CopiesTheViewsMembersAndHistory) {
  SharedView old_view = session_clone_view(*session_).value();
  SharedView view = old_view;
  view.revision = 42;
  view.content_revision = 41;
  HistoryAction action;
  action.kind = "expand";
  ASSERT_TRUE(history_record(view, old_view, session_->generation(), action).value());
  view.selected = {ViewReference::type("T")};
  const auto value = session_with_view(*session_, std::move(view));
  const auto published = session_snapshot_meta(*value);
  ASSERT_TRUE(published.has_value());
  const SharedSnapshotMeta& meta = published->meta;
  EXPECT_EQ(meta.stamp, (RevisionStamp{"1-2-3", "42"}));
  EXPECT_EQ(meta.content_revision, "41");
  EXPECT_EQ(meta.caption_by, std::optional<std::string>("name"));
  EXPECT_EQ(meta.selected, (std::vector<ViewReference>{ViewReference::type("T")}));
  ASSERT_EQ(meta.history.entries.size(), 1u);
  // The id matches the revision of the view before the change, 41. As this is the single entry, it
  // is also the oldest available.
  EXPECT_EQ(meta.history.entries[0].id, "41");
  EXPECT_EQ(meta.history.oldest_available, std::optional<std::string>("41"));

  const auto history = session_history(*value);
  ASSERT_TRUE(history.has_value());
  EXPECT_EQ(history->stamp, meta.stamp);
  EXPECT_EQ(history->history, meta.history);
}

// The edited view has as many slots and live nodes as the first one, so a memo that went by counts
// alone would hand out stale nodes here.
TEST_F(SharedPublicationOfNodes, ValuesSharingTheMemoGetTheNodesOfTheirOwnEntries) {
  // The first full slice fills the memo that every value of this session shares.
  const auto first = session_full_slice(*session_);
  ASSERT_TRUE(first.has_value());
  const auto again = session_full_slice(*session_);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->slice, first->slice);

  // Same slots, another node in slot 4: the remembered nodes do not apply.
  SharedView view = session_clone_view(*session_).value();
  view.slots.entries[4] = SlotEntry{SlotEntry::Node{"T", "t", 1}};
  // node_slots is the reverse map of entries and has to change with it: node 2 leaves, and node 1
  // now points to slot 4.
  view.slots.node_slots.erase(2);
  view.slots.node_slots[1] = 4;
  const auto value = session_with_view(*session_, std::move(view));
  const auto other = session_full_slice(*value);
  ASSERT_TRUE(other.has_value());
  ASSERT_EQ(other->slice.nodes.size(), 2u);
  EXPECT_EQ(other->slice.nodes[1].node_id, 1u);
  EXPECT_EQ(other->slice.nodes[1].node_type, "T");
  EXPECT_EQ(other->slice.nodes[1].handle, (NodeHandle{"1-2-3", 1}));
  EXPECT_EQ(other->slice.nodes[1].typed_key,
            RecordCell::value(TypedValue::int64("9007199254740992")));

  // Back on the first entries, the nodes are those of a session with a memo of its own.
  const auto back = session_full_slice(*session_);
  ASSERT_TRUE(back.has_value());
  SharedView fresh_view = session_clone_view(*session_).value();
  // The new session has the same generation and graph content, so its slice must equal the one
  // from the shared memo in full, handles included.
  const auto fresh = make_session(std::move(fresh_view), fixture_graph());
  const auto expected = session_full_slice(*fresh);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(back->slice, expected->slice);
  EXPECT_EQ(back->slice, first->slice);
}

}  // namespace
}  // namespace shared_publication_tests
}  // namespace tarnel::visual
