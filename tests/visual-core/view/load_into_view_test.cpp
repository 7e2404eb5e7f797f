/*
 * Exercises session_load_into_view, which adds graph nodes and the relations between them to a
 * session's view, or refuses and changes nothing. Each test opens an in-memory graph with
 * open_items, offers node ids and relations, mostly through load, and reads the slot table back
 * with slots_of. Node ids are positions in the order the nodes were written, while slots are
 * numbers the view hands out, so tests that care read next_slot first instead of assuming where
 * new slots begin. Refusal tests compare the table before and after to show that a failed load
 * leaves no partial change.
 */
#include "visual-core/view/load_into_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"
#include "visual-core/slots/spiral_positions.h"

namespace tarnel::visual {
namespace load_into_view_tests {
namespace {

using engine::Value;

// Node i is an "Item" with id 1000 + i and title "item i", for i below `items`; then the nodes of
// `extra`, in order.
std::shared_ptr<Session> open_items(std::uint32_t items,
                                    std::vector<fixtures::ContainerNode> extra = {}) {
  fixtures::ContainerDescription g;
  for (std::uint32_t i = 0; i < items; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(1000 + i), Value::string("item " + std::to_string(i)), "Item", {}});
  }
  // Extra nodes follow the items, so their node ids start at `items`: with one item, the first
  // extra is node 1.
  for (auto& node : extra) g.nodes.push_back(std::move(node));
  auto graph = engine::open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(graph.has_value()) << (graph ? "" : graph.error().message);
  auto session = session_from_graph(*graph, "items", 60);
  EXPECT_TRUE(session.has_value());
  return *session;
}

// range_of(4990, 11) gives 4990 to 5000; a count of 0 gives an empty list.
std::vector<std::uint32_t> range_of(std::uint32_t first, std::uint32_t count) {
  std::vector<std::uint32_t> nodes;
  for (std::uint32_t i = 0; i < count; ++i) nodes.push_back(first + i);
  return nodes;
}

// Returns a copy of the table, so a snapshot taken before a load stays as it was and can be
// compared afterwards.
SlotTable slots_of(const Session& session) { return session_clone_view(session)->slots; }

// Folds success and failure into one string, so a failed expectation prints the error message
// itself.
std::string error_of(const std::expected<ViewSlice, CoreError>& result) {
  return result ? std::string("ok") : core_error_display(result.error());
}

// Loads `nodes` with kind query and the node bound {n, n, false}.
std::expected<ViewSlice, CoreError> load(Session& session, std::vector<std::uint32_t> nodes,
                                         std::vector<LoadRelation> relations = {}) {
  // n counts the ids offered, including unknown or already loaded ones, and the bound is not
  // marked as cut. A banner after such a load therefore comes from the relations.
  const auto n = static_cast<std::uint32_t>(nodes.size());
  return session_load_into_view(session, MutationKind::Query, nodes, relations, {n, n, false}, 0);
}

TEST(SessionLoadIntoView, NodeLimitCountsLoadedAndNewNodes) {
  auto session = open_items(5010);
  ASSERT_EQ(error_of(load(*session, range_of(0, 4990))), "ok");
  const SlotTable before = slots_of(*session);

  // 4990 loaded nodes and eleven new ones make 5001, one past the limit. The whole batch is
  // refused, not cut down to the ten that would fit.
  const auto refused = load(*session, range_of(4990, 11));
  EXPECT_EQ(error_of(refused),
            "loaded view exceeds the 5000 node limit; collapse content before adding more");
  EXPECT_EQ(slots_of(*session), before);

  // Two of the eleven are loaded already: nine new, 4999 in all.
  const auto loaded = load(*session, range_of(4988, 11));
  ASSERT_EQ(error_of(loaded), "ok");
  EXPECT_EQ(loaded->slice.nodes.size(), 9u);
  // The slice lists only new nodes, so it starts after the already loaded 4988 and 4989.
  EXPECT_EQ(loaded->slice.nodes.front().node_id, 4990u);
  EXPECT_EQ(slots_of(*session).node_slots.size(), 4999u);
}

TEST(SessionLoadIntoView, RelationLimitCountsOnlyRelationsBetweenLoadedOrOfferedEnds) {
  auto session = open_items(4);
  ASSERT_EQ(error_of(load(*session, {0, 1})), "ok");
  const SlotTable before = slots_of(*session);

  std::vector<LoadRelation> relations;
  // Ids 0 to 20000 are 20001 distinct relations, one more than the limit, all from loaded node 0
  // to node 2, which is not loaded yet.
  for (std::uint32_t id = 0; id < 20001; ++id) relations.push_back({id, 0, 2, "R"});
  // Node 2 is offered, so every relation counts.
  const auto refused = load(*session, {2}, relations);
  EXPECT_EQ(error_of(refused),
            "loaded view exceeds the 20000 relation limit; collapse content before adding more");
  EXPECT_EQ(slots_of(*session), before);

  // Node 3 is neither loaded nor offered: its relation does not count.
  relations.back() = {20000, 0, 3, "R"};
  const auto loaded = load(*session, {2}, relations);
  ASSERT_EQ(error_of(loaded), "ok");
  // 20000 relations get in, exactly the limit, out of 20001 offered; the one left out marks the
  // bound as cut.
  EXPECT_EQ(loaded->slice.link_bound, (BoundInfo{20000, 20001, true}));
  // Counted from `before`, so edges the view already held do not disturb the sum.
  EXPECT_EQ(slots_of(*session).edges.size(), before.edges.size() + 20000);
}

TEST(SessionLoadIntoView, SkipsWhatHasNoTypeOrIsLoadedAndDropsRepeatedEdges) {
  auto session = open_items(4);
  ASSERT_EQ(error_of(load(*session, {0})), "ok");
  // Both values are read before the second load: node 0 must keep this slot, and node 1 must get
  // the next free one.
  const std::uint32_t slot_of_0 = slots_of(*session).node_slots.at(0);
  const std::uint32_t first_slot = slots_of(*session).next_slot;

  // Node 99 does not exist: skipped, and so is its relation. Node 0 keeps its slot.
  const auto result =
      load(*session, {0, 99, 1}, {{7, 0, 1, "R"}, {8, 1, 99, "R"}, {7, 1, 0, "R"}, {9, 1, 1, "S"}});
  ASSERT_EQ(error_of(result), "ok");
  const GraphSliceMeta& slice = result->slice;
  ASSERT_EQ(slice.nodes.size(), 1u);
  EXPECT_EQ(slice.nodes[0].node_id, 1u);
  EXPECT_EQ(slice.nodes[0].slot, first_slot);
  EXPECT_EQ(slice.first_slot, first_slot);
  EXPECT_EQ(slice.kind, MutationKind::Query);
  // Edge 7 offered twice: dropped once, counted as added both times.
  EXPECT_EQ(slice.link_bound, (BoundInfo{3, 4, true}));
  const SlotTable after = slots_of(*session);
  EXPECT_EQ(after.node_slots.at(0), slot_of_0);
  std::vector<std::optional<std::uint32_t>> ids;
  // Meta edges are left out, since only the offered relations matter here. The second edge 7 is
  // dropped although its ends are swapped, and edge 9, from node 1 to itself, is kept.
  for (const ViewEdge& edge : after.edges) {
    if (!edge.meta) ids.push_back(edge.edge_id);
  }
  EXPECT_EQ(ids, (std::vector<std::optional<std::uint32_t>>{7, 9}));
  // The slice carries the table's whole edge list, not just the edges this load added.
  EXPECT_EQ(slice.edges, after.edges);
  ASSERT_TRUE(session_clone_view(*session)->last_slice.has_value());
  EXPECT_EQ(session_clone_view(*session)->last_slice->banner,
            std::optional<std::string>("showing 3 of up to 4 links"));
}

TEST(SessionLoadIntoView, RelationsWithoutLoadedNodesAreAllSkipped) {
  auto session = open_items(2);
  // Both nodes exist in the graph, but neither is loaded or offered, so 0 of 2 relations count and
  // the load still succeeds.
  const auto result = load(*session, {}, {{1, 0, 1, "R"}, {2, 1, 0, "R"}});
  ASSERT_EQ(error_of(result), "ok");
  EXPECT_EQ(result->slice.link_bound, (BoundInfo{0, 2, true}));
}

TEST(SessionLoadIntoView, HiddenRelationsAddToTheLinkTotal) {
  auto session = open_items(2);
  const std::vector<std::uint32_t> nodes = {0, 1};
  const std::vector<LoadRelation> relations = {{1, 0, 1, "R"}};
  // The final 5 is added to the one relation offered, giving 1 of 6 links. The node bound {2, 9,
  // true} passes through unchanged, and with both parts cut the banner names both.
  const auto result =
      session_load_into_view(*session, MutationKind::Expand, nodes, relations, {2, 9, true}, 5);
  ASSERT_EQ(error_of(result), "ok");
  EXPECT_EQ(result->slice.link_bound, (BoundInfo{1, 6, true}));
  EXPECT_EQ(result->slice.bound, (BoundInfo{2, 9, true}));
  EXPECT_EQ(session_clone_view(*session)->last_slice->banner,
            std::optional<std::string>("showing 2 of 9 nodes and 1 of up to 6 links"));
}

TEST(SessionLoadIntoView, BuildsSliceNodesWithKeysAndHandles) {
  auto session = open_items(
      1, {fixtures::ContainerNode{Value::string("k"), Value::float64(2.5), "Other", {}}});
  const auto result = load(*session, {0, 1});
  ASSERT_EQ(error_of(result), "ok");
  ASSERT_EQ(result->slice.nodes.size(), 2u);
  const SliceNode& item = result->slice.nodes[0];
  EXPECT_EQ(item.handle, (NodeHandle{session->generation(), 0}));
  EXPECT_EQ(item.node_type, "Item");
  EXPECT_EQ(item.title, "item 0");
  EXPECT_EQ(item.key, std::optional<engine::json::Value>(engine::json::Value::u64(1000)));
  EXPECT_EQ(item.typed_key.state(), RecordCellState::Value);
  const SliceNode& other = result->slice.nodes[1];
  // This node's title is a float in the graph, so its text form is shown.
  EXPECT_EQ(other.title, "2.5");
  EXPECT_EQ(other.key, std::optional<engine::json::Value>(engine::json::Value("k")));
  EXPECT_EQ(other.slot, item.slot + 1);
  const auto view = session_clone_view(*session);
  ASSERT_TRUE(view.has_value());
  // Entries are indexed by slot, which lets the title in the table be checked against the one in
  // the slice.
  const SlotEntry& entry = view->slots.entries[other.slot];
  ASSERT_NE(entry.as<SlotEntry::Node>(), nullptr);
  EXPECT_EQ(entry.as<SlotEntry::Node>()->title, "2.5");
}

TEST(SessionLoadIntoView, RefusesOversizeTitlesAndRecordsLeavingTheViewAsItWas) {
  // `big` is 2 MiB (2,097,152 bytes) plus one. One `half` title fits, but two make 2,200,000 bytes
  // and cannot share the budget.
  const std::string big(2'097'153, 'x');
  const std::string half(1'100'000, 'y');
  // As a title, a list of 65 entries is refused by the bounded value limit, not by the byte
  // ceiling.
  std::vector<Value> long_list;
  for (int i = 0; i < 65; ++i) long_list.push_back(Value::int64(i));
  auto session =
      open_items(0, {fixtures::ContainerNode{Value::int64(1), Value::string(big), "T", {}},
                     fixtures::ContainerNode{Value::int64(2), Value::list(long_list), "T", {}},
                     fixtures::ContainerNode{Value::int64(3), Value::string(half), "T", {}},
                     fixtures::ContainerNode{Value::int64(4), Value::string(half), "T", {}},
                     fixtures::ContainerNode{
                         Value::int64(5), Value::string(std::string(2'097'000, 'z')), "T", {}}});
  ASSERT_EQ(error_of(load(*session, {2})), "ok");  // node 2: the first half-size title
  const SlotTable before = slots_of(*session);
  // The whole view after loading node 3: one more slot, no new edge.
  const std::uint64_t fixed = 8 * (before.next_slot + 1 + before.edges.size()) + 1024;

  struct Case {
    std::string name;
    std::vector<std::uint32_t> nodes;
    std::string error;
  };
  // The last two errors name different limits. Node 3 fails against what is left of 2,097,152 once
  // `fixed` is taken off. Node 4 has a title of 2,097,000 bytes, 152 below the ceiling, so the
  // title passes, and it is the serialized record that goes past the full 2,097,152.
  const Case cases[] = {
      {"a string title over 2 MiB", {0}, "node title exceeds the loaded-view byte ceiling"},
      {"a title no cell can hold", {1}, "node title exceeds the bounded value limit"},
      {"records past what the fixed allowance leaves",
       {3},
       "serialized value exceeds its " + std::to_string(2'097'152 - fixed) + " byte limit"},
      {"a new node record past the running budget",
       {4},
       "serialized value exceeds its 2097152 byte limit"},
  };
  // One session serves all the cases. That works because a refusal leaves the table untouched, so
  // `fixed` stays right from case to case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(load(*session, c.nodes)), c.error);
    EXPECT_EQ(slots_of(*session), before);
  }
}

TEST(SessionLoadIntoView, PointsCoverTheNewSlots) {
  auto session = open_items(3);
  const std::uint32_t first = slots_of(*session).next_slot;
  const auto result = load(*session, {0, 1, 2});
  ASSERT_EQ(error_of(result), "ok");
  EXPECT_EQ(result->slice.first_slot, first);
  // slot_count is the table's total, not the number of new slots, hence first + 3.
  EXPECT_EQ(result->slice.slot_count, first + 3);
  EXPECT_FALSE(result->compaction.has_value());
  EXPECT_EQ(result->points, spiral_slot_positions(first, 3));
}

}  // namespace
}  // namespace load_into_view_tests
}  // namespace tarnel::visual
