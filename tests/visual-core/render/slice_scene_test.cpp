/*
 * Checks the scene drawn for one answer rather than for a whole view: slice_scene takes a session
 * and a slice, and keeps the slice's nodes and the instance links between them. The session
 * supplies what the slice lacks, such as coordinates and the graph's totals. Slots, graph node ids
 * and scene indexes are separate numberings: slot 11 holds graph node 1 and becomes scene node 1,
 * and both links and pins use the scene index.
 */
#include "visual-core/render/slice_scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/render/encoding.h"
#include "visual-core/session/session_open.h"

namespace tarnel::visual {
namespace slice_scene_tests {
namespace {

using engine::Value;

// Node 0 is a placed City, nodes 1 to 3 are people; people live in the city.
std::shared_ptr<Session> open_session() {
  fixtures::ContainerDescription g;
  g.nodes.push_back(
      fixtures::ContainerNode{Value::string("oslo"),
                              Value::string("Oslo"),
                              "City",
                              {{"lat", Value::float64(59.9)}, {"lon", Value::float64(10.7)}}});
  for (int i = 1; i <= 3; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{Value::string("p" + std::to_string(i)),
                                              Value::string("P" + std::to_string(i)),
                                              "Person",
                                              {}});
  }
  for (std::uint32_t i = 1; i <= 3; ++i) {
    g.edges.push_back(fixtures::ContainerEdge{i, 0, "LIVES_IN", {}});
  }
  // Ties City to the two properties that hold its position. The slice carries no coordinate, so
  // the scene's has to come from the graph; it is compared longitude first, 10.7 before 59.9.
  g.extra_metadata.push_back(R"("spatial_configs":{"City":{"location":["lat","lon"]}})");
  const std::string bytes = fixtures::write_container(g);
  auto opened = session_open_bytes(fixtures::byte_span(bytes), "town.trn", std::nullopt, 30);
  EXPECT_TRUE(opened.has_value());
  return opened ? *opened : nullptr;
}

SliceNode slice_node(std::uint32_t slot, std::uint32_t node, std::string type, std::string title) {
  SliceNode member;
  member.slot = slot;
  member.node_id = node;
  member.node_type = std::move(type);
  member.title = std::move(title);
  return member;
}

// An answer of the city and two people (one untitled) in slots 10 to 12, with every edge of the
// view after the change: a meta edge, two instance links, one towards a slot outside the slice.
GraphSliceMeta answer() {
  GraphSliceMeta slice;
  slice.kind = MutationKind::Query;
  slice.nodes = {slice_node(10, 0, "City", "Oslo"), slice_node(11, 1, "Person", "P1"),
                 slice_node(12, 2, "Person", "")};
  // The last entry joins two slots of the slice and is left out only for being a meta edge; the
  // one from slot 13 is left out because that end is missing. Two links remain, {1, 0} and {2, 0}.
  slice.edges = {
      ViewEdge{std::nullopt, 0, 1, "LIVES_IN", true},   ViewEdge{0, 11, 10, "LIVES_IN", false},
      ViewEdge{1, 12, 10, "LIVES_IN", false},           ViewEdge{2, 13, 10, "LIVES_IN", false},
      ViewEdge{std::nullopt, 11, 12, "LIVES_IN", true},
  };
  // Shown, total and whether something was cut. The banner is made from these bounds and not by
  // counting the nodes above.
  slice.bound = {3, 3, false};
  slice.link_bound = {2, 2, false};
  return slice;
}

// The instances get weight 1, radius 6 and the colour of their type. The untitled one is named
// after its type and node id, "Person 2", not after slot 12.
TEST(SliceScene, InstanceNodesAndTheLinksBetweenThem) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  const auto scene = slice_scene(*session, answer(), std::nullopt);
  ASSERT_TRUE(scene.has_value());
  ASSERT_EQ(scene->nodes.size(), 3u);
  const SceneNode& city = scene->nodes[0];
  EXPECT_EQ(city.title, "Oslo");
  EXPECT_EQ(city.node_type, "City");
  EXPECT_EQ(city.coordinate, (GeoCoordinate{10.7, 59.9}));
  EXPECT_EQ(city.color, type_hue("City"));
  EXPECT_EQ(city.radius, 6);
  EXPECT_EQ(city.weight, 1u);
  EXPECT_EQ(city.slot, 10u);
  EXPECT_TRUE(city.badges.empty());
  EXPECT_FALSE(city.is_type || city.supporting || city.emphasised || city.centre);
  EXPECT_EQ(scene->nodes[2].title, "Person 2");
  EXPECT_FALSE(scene->nodes[2].coordinate.has_value());
  EXPECT_EQ(scene->nodes[2].color, type_hue("Person"));
  EXPECT_EQ(scene->links, (std::vector<SceneLink>{{1, 0, 0.5}, {2, 0, 0.5}}));
  EXPECT_EQ(scene->notes, (std::vector<std::string>{"town.trn", "tier full · 4 nodes / 3 edges",
                                                    "3 nodes / 2 links drawn"}));
  EXPECT_TRUE(scene->banners.empty());
  EXPECT_TRUE(scene->pinned.empty());
  EXPECT_FALSE(scene->types_total.has_value());
  EXPECT_FALSE(scene->place_all_labels);
  EXPECT_TRUE(scene->legend.empty());
}

// Pins are scene indexes, so the two people are 1 and 2 and not 11 and 12. Type names match by
// exact case, and a type that isn't in the slice pins nothing without failing.
TEST(SliceScene, AFocusTypePinsItsNodes) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  const struct {
    std::optional<std::string_view> focus;
    std::vector<std::uint64_t> pinned;
  } cases[] = {
      {"Person", {1, 2}}, {"City", {0}}, {"person", {}}, {"Nowhere", {}}, {std::nullopt, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.focus.value_or("(none)")));
    const auto scene = slice_scene(*session, answer(), c.focus);
    ASSERT_TRUE(scene.has_value());
    EXPECT_EQ(scene->pinned, c.pinned);
  }
}

// The slice keeps its three nodes while the bounds change, so 5,000 of 12,345 can only come from
// the bounds. A clause appears just for the part that was cut, and a collapse swaps the noun.
TEST(SliceScene, TheBannerSaysWhatTheAnswerCut) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  const struct {
    std::string name;
    MutationKind kind;
    BoundInfo nodes;
    BoundInfo links;
    std::vector<std::string> banners;
  } cases[] = {
      {"nothing cut", MutationKind::Query, {3, 3, false}, {2, 2, false}, {}},
      {"nodes cut, links whole: the node clause only",
       MutationKind::Query,
       {5000, 12345, true},
       {2, 2, false},
       {"showing 5,000 of 12,345 nodes"}},
      {"links cut only",
       MutationKind::Expand,
       {3, 3, false},
       {2, 40, true},
       {"showing 2 of up to 40 links"}},
      {"both",
       MutationKind::Expand,
       {3, 9, true},
       {2, 40, true},
       {"showing 3 of 9 nodes and 2 of up to 40 links"}},
      {"a collapse counts collapsed",
       MutationKind::Collapse,
       {3, 9, true},
       {2, 2, false},
       {"showing 3 of 9 collapsed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GraphSliceMeta slice = answer();
    slice.kind = c.kind;
    slice.bound = c.nodes;
    slice.link_bound = c.links;
    const auto scene = slice_scene(*session, slice, std::nullopt);
    ASSERT_TRUE(scene.has_value());
    EXPECT_EQ(scene->banners, c.banners);
  }
}

// A slice without nodes isn't an error, even with a focus type: the notes are still written, and
// their last line counts zero.
TEST(SliceScene, AnEmptySliceGivesAnEmptyScene) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  GraphSliceMeta slice;
  const auto scene = slice_scene(*session, slice, "Person");
  ASSERT_TRUE(scene.has_value());
  EXPECT_TRUE(scene->nodes.empty());
  EXPECT_TRUE(scene->links.empty());
  EXPECT_EQ(scene->notes.back(), "0 nodes / 0 links drawn");
}

}  // namespace
}  // namespace slice_scene_tests
}  // namespace tarnel::visual
