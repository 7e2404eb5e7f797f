/*
 * Checks how a session's view becomes a scene: which slots turn into nodes and links, and which
 * sizes, colours, titles, notes and banners they get. A small container is written to bytes and
 * opened as a session whose view starts with type slots only. Tests that need more edit a clone of
 * that view through session_changed and build the scene from the session wrapped around it. Slots
 * are numbered in order of allocation, the two types being 0 and 1, so the expected slots and node
 * indexes depend on the order in which a test adds things.
 */
#include "visual-core/render/scene_from_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/model/shared_view.h"
#include "visual-core/model/slot_table.h"
#include "visual-core/render/encoding.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"
#include "visual-core/session/type_catalogue.h"

namespace tarnel::visual {
namespace scene_from_view_tests {
namespace {

using engine::Value;

// Eight people and two cities: two type slots (Person 8, City 2) and one LIVES_IN pair.
std::shared_ptr<Session> open_session() {
  fixtures::ContainerDescription g;
  for (int i = 0; i < 8; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{Value::string("p" + std::to_string(i)),
                                              Value::string("P" + std::to_string(i)),
                                              "Person",
                                              {}});
  }
  for (int i = 0; i < 2; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{Value::string("c" + std::to_string(i)),
                                              Value::string("C" + std::to_string(i)),
                                              "City",
                                              {}});
  }
  // People are nodes 0 to 7 and cities 8 and 9, so i % 2 sends four people to each city: person 5
  // links to node 9. This holds only while people are pushed before cities.
  for (std::uint32_t i = 0; i < 8; ++i) {
    g.edges.push_back(fixtures::ContainerEdge{i, 8 + i % 2, "LIVES_IN", {}});
  }
  const std::string bytes = fixtures::write_container(g);
  auto opened = session_open_bytes(fixtures::byte_span(bytes), "people.trn", std::nullopt, 30);
  // An ASSERT can't be used in a function that returns a value, so a failed open comes back as
  // null and the tests stop on their own ASSERT_NE.
  EXPECT_TRUE(opened.has_value());
  return opened ? *opened : nullptr;
}

std::uint32_t type_slot(const SharedView& view, const std::string& name) {
  return view.slots.type_slots.at(name);
}

// A private session around the live view changed by `change`.
template <class Change>
std::unique_ptr<Session> session_changed(const Session& session, Change change) {
  // The change sees only the clone and has finished before the view is moved into the new session,
  // so slot numbers it stores by reference can be used afterwards.
  auto view = session_clone_view(session);
  EXPECT_TRUE(view.has_value());
  change(*view);
  return session_with_view(session, std::move(*view));
}

// Returns the slot given to `node`, or 0 on failure. 0 is also the slot of a type, so only the
// recorded expectation tells the two apart.
std::uint32_t add_node(SharedView& view, std::uint32_t node, const char* type, const char* title) {
  const auto allocation = slot_for_node(view.slots, node, type, title);
  EXPECT_TRUE(allocation.has_value());
  return allocation ? allocation->slot : 0;
}

TEST(SceneFromView, TypeSlotsAloneDrawEveryLabel) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  const auto scene = scene_from_view(*session);
  ASSERT_TRUE(scene.has_value());
  ASSERT_EQ(scene->nodes.size(), 2u);
  EXPECT_TRUE(scene->place_all_labels);
  const MetaGraphMeta& meta = session->catalogue()->meta;
  for (const SceneNode& node : scene->nodes) {
    SCOPED_TRACE(node.title);
    EXPECT_TRUE(node.is_type);
    EXPECT_EQ(node.node_type, node.title);
    EXPECT_FALSE(node.coordinate.has_value());
    const auto known = std::ranges::find(meta.nodes, node.title, &MetaGraphNode::name);
    ASSERT_NE(known, meta.nodes.end());
    EXPECT_EQ(node.slot, known->slot);
    EXPECT_EQ(node.weight, node.title == "Person" ? 8u : 2u);
    // 8 is the larger weight of the two types. Person has it, so its radius is the 36 looked for
    // below, whichever of the two nodes it is.
    EXPECT_EQ(node.radius, type_radius(node.weight, 8, false));
    EXPECT_EQ(node.color, type_node_color(!known->capabilities.empty(), known->supporting));
  }
  EXPECT_EQ(scene->nodes[0].radius == 36 || scene->nodes[1].radius == 36, true);
  EXPECT_EQ(scene->notes, (std::vector<std::string>{"people.trn", "tier full · 10 nodes / 8 edges",
                                                    "2 slots drawn / 1 links drawn"}));
  EXPECT_TRUE(scene->banners.empty());
  EXPECT_TRUE(scene->legend.empty());
  EXPECT_TRUE(scene->pinned.empty());
  EXPECT_FALSE(scene->types_total.has_value());

  // One instance slot beside the two types is enough to switch place_all_labels off.
  const auto with_one =
      session_changed(*session, [](SharedView& view) { add_node(view, 0, "Person", "P0"); });
  const auto mixed = scene_from_view(*with_one);
  ASSERT_TRUE(mixed.has_value());
  EXPECT_FALSE(mixed->place_all_labels);
}

// The two added nodes take slots 2 and 3, after the types. Node 42 lies past the container's ten
// nodes, so its title and colour can only come from the slot's own type and id: an empty title
// turns into "Person 42".
TEST(SceneFromView, InstancesTakeTheirTypesHueAndAFallbackTitle) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  const auto changed = session_changed(*session, [](SharedView& view) {
    add_node(view, 42, "Person", "");
    add_node(view, 9, "City", "C1");
  });
  const auto scene = scene_from_view(*changed);
  ASSERT_TRUE(scene.has_value());
  ASSERT_EQ(scene->nodes.size(), 4u);
  const SceneNode& person = scene->nodes[2];
  EXPECT_EQ(person.title, "Person 42");
  EXPECT_EQ(person.node_type, "Person");
  EXPECT_EQ(person.color, type_hue("Person"));
  EXPECT_EQ(person.radius, 6);
  EXPECT_EQ(person.weight, 1u);
  EXPECT_EQ(person.slot, 2u);
  EXPECT_FALSE(person.is_type);
  EXPECT_TRUE(person.badges.empty());
  EXPECT_EQ(scene->nodes[3].title, "C1");
  EXPECT_EQ(scene->nodes[3].color, type_hue("City"));
}

// Ghost has a type slot but no entry in the catalogue. It still draws and counts as a type, so all
// labels stay on.
TEST(SceneFromView, AnUnknownTypeDrawsWeightZeroAtTheSmallestRadius) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  const auto changed = session_changed(*session, [](SharedView& view) {
    ASSERT_TRUE(slot_for_type(view.slots, "Ghost").has_value());
  });
  const auto scene = scene_from_view(*changed);
  ASSERT_TRUE(scene.has_value());
  ASSERT_EQ(scene->nodes.size(), 3u);
  const SceneNode& ghost = scene->nodes[2];
  EXPECT_EQ(ghost.title, "Ghost");
  EXPECT_EQ(ghost.weight, 0u);
  EXPECT_EQ(ghost.radius, 6);
  EXPECT_TRUE(ghost.badges.empty());
  EXPECT_FALSE(ghost.supporting);
  EXPECT_EQ(ghost.color, kTypeColor);
  EXPECT_TRUE(scene->place_all_labels);
}

// The eight people take slots 2 to 9. Collapsing nodes 1, 4 and 6 tombstones slots 3, 6 and 8
// without moving the others, so scene indexes and slots drift apart: slot 4 is scene node 3 and
// slot 5 is scene node 4.
TEST(SceneFromView, TombstonesKeepTheOtherSlotsAndAreCountedOnce) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  const auto changed = session_changed(*session, [](SharedView& view) {
    std::vector<std::uint32_t> slots;
    for (std::uint32_t node = 0; node < 8; ++node)
      slots.push_back(add_node(view, node, "Person", "P"));
    ASSERT_TRUE(view_edge_insert(view.slots, ViewEdge{0, slots[0], slots[1], "KNOWS", false}));
    ASSERT_TRUE(view_edge_insert(view.slots, ViewEdge{1, slots[2], slots[3], "KNOWS", false}));
    const std::uint32_t collapse[] = {slots[1], slots[4], slots[6]};
    ASSERT_EQ(tombstone_slots(view.slots, collapse).size(), 3u);
    // A link the table still lists towards a collapsed slot and one past the table are dropped.
    view.slots.edges.push_back(ViewEdge{2, slots[0], slots[4], "KNOWS", false});
    view.slots.edges.push_back(ViewEdge{3, slots[0], 99, "KNOWS", false});
  });
  const auto scene = scene_from_view(*changed);
  ASSERT_TRUE(scene.has_value());
  // A collapsed slot keeps its entry: 2 types and 8 people are still 10, though 7 are drawn.
  ASSERT_EQ(changed->state().read()->view().slots.entries.size(), 10u);
  std::vector<std::uint32_t> slots;
  for (const SceneNode& node : scene->nodes) slots.push_back(node.slot);
  EXPECT_EQ(slots, (std::vector<std::uint32_t>{0, 1, 2, 4, 5, 7, 9}));
  // The meta link and the link between slots 4 and 5 (nodes 3 and 4) remain.
  ASSERT_EQ(scene->links.size(), 2u);
  EXPECT_EQ(scene->links[1], (SceneLink{3, 4, 0.5}));
  ASSERT_EQ(scene->notes.size(), 4u);
  EXPECT_EQ(scene->notes[2], "7 slots drawn / 2 links drawn");
  EXPECT_EQ(scene->notes[3], "3 collapsed");
}

TEST(SceneFromView, MetaLinksShareTheirPairsSum) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  std::uint32_t person = 0;
  std::uint32_t city = 0;
  // Both directions between Person and City share 8 + 0 = 8 and so the width 5. KNOWS from Person
  // to itself sums to 0 and gets 0.5, which also shows that a meta link from a type to itself
  // stays in the scene.
  const auto changed = session_changed(*session, [&](SharedView& view) {
    person = type_slot(view, "Person");
    city = type_slot(view, "City");
    // The reverse direction has no pair entry: it adds 0 to the shared sum of 8.
    ASSERT_TRUE(
        view_edge_insert(view.slots, ViewEdge{std::nullopt, city, person, "LIVES_IN", true}));
    // A pair whose entries are all missing sums to 0.
    ASSERT_TRUE(
        view_edge_insert(view.slots, ViewEdge{std::nullopt, person, person, "KNOWS", true}));
  });
  const auto scene = scene_from_view(*changed);
  ASSERT_TRUE(scene.has_value());
  ASSERT_EQ(scene->links.size(), 3u);
  EXPECT_EQ(scene->links[0].width, 5);
  EXPECT_EQ(scene->links[1].width, 5);
  EXPECT_EQ(scene->links[2].width, 0.5);
  EXPECT_EQ(scene->links[2].source, scene->links[2].target);
}

TEST(SceneFromView, ManySlotsAreCountedInGroupedDigitsWithTheSlicesBanner) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  const auto changed = session_changed(*session, [](SharedView& view) {
    for (std::uint32_t node = 0; node < 12343; ++node) add_node(view, node, "Person", "P");
    // The banner is set by hand, and nothing was cut here. The scene puts the kind of change in
    // front and passes the text on unchanged, without comparing 5,000 to the slots drawn.
    view.last_slice = LastSlice{};
    view.last_slice->kind = MutationKind::Expand;
    view.last_slice->banner = "showing 5,000 of 12,343 nodes";
  });
  const auto scene = scene_from_view(*changed);
  ASSERT_TRUE(scene.has_value());
  ASSERT_EQ(scene->nodes.size(), 12345u);
  EXPECT_EQ(scene->notes[2], "12,345 slots drawn / 1 links drawn");
  // The view draws every slot: the banner is its last change's, and says so.
  EXPECT_EQ(scene->banners,
            std::vector<std::string>{
                "the view's last change (expand) was bounded: showing 5,000 of 12,343 nodes"});
}

// The drawn counts and the noun are arguments: 1234 and 5 are printed as given, though the session
// has only 10 nodes and 8 edges.
TEST(SceneOpeningNotes, NameTheGraphTierAndCounts) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  const auto notes = scene_opening_notes(*session, 1234, 5, "nodes");
  ASSERT_TRUE(notes.has_value());
  EXPECT_EQ(*notes, (std::vector<std::string>{"people.trn", "tier full · 10 nodes / 8 edges",
                                              "1,234 nodes / 5 links drawn"}));
}

TEST(NodeTypeGroups, NumberTypesInOrderOfFirstAppearance) {
  // nodes[3] is left as constructed and shares group 2 with the empty type of nodes[4], so untyped
  // nodes form one group. B appears first and is 0, A is 1.
  std::vector<SceneNode> nodes(5);
  nodes[0].node_type = "B";
  nodes[1].node_type = "A";
  nodes[2].node_type = "B";
  nodes[4].node_type = "";
  EXPECT_EQ(node_type_groups(nodes), (std::vector<std::uint32_t>{0, 1, 0, 2, 2}));
  EXPECT_TRUE(node_type_groups({}).empty());
}

}  // namespace
}  // namespace scene_from_view_tests
}  // namespace tarnel::visual
