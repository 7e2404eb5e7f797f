/*
 * Checks where a node is placed on a map and when a scene is worth drawing as one. A shared table
 * supplies one stored node per case together with the coordinate expected for it;
 * open_placed_session writes these into a container and opens it, and the tests find nodes by
 * their position in that table. Coordinates are read directly with node_coordinate and again
 * through a scene built from a live view. The last test needs no session and feeds auto_picks_geo
 * bare nodes.
 */
#include "visual-core/render/node_coordinate.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/model/shared_view.h"
#include "visual-core/model/slot_table.h"
#include "visual-core/render/scene_from_view.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"

namespace tarnel::visual {
namespace node_coordinate_tests {
namespace {

using engine::Value;

using Props = std::vector<std::pair<std::string, Value>>;

struct Placed {
  const char* type;
  Props properties;
  std::optional<GeoCoordinate> expected;
};

// One node per case; each type declares where its nodes are.
const std::vector<Placed>& placed_cases() {
  // A case's index is its node index. Other tests name node 0 (Float) and node 14 (Plain)
  // directly, so add or move cases with care. Latitude 91 fails the pair and falls back to the
  // geometry when there is one. The polygon gives its middle, (2, 1); averaging its five listed
  // points, with the corner repeated, would give (1.6, 0.8).
  static const std::vector<Placed> cases = {
      {"Float",
       {{"lat", Value::float64(59.9)}, {"lon", Value::float64(10.7)}},
       GeoCoordinate{10.7, 59.9}},
      {"Float", {{"lat", Value::int64(60)}, {"lon", Value::int64(11)}}, GeoCoordinate{11, 60}},
      {"Fallback",
       {{"lat", Value::int64(91)},
        {"lon", Value::int64(10)},
        {"wkt", Value::string("POINT(10 60)")}},
       GeoCoordinate{10, 60}},
      {"Fallback", {{"lat", Value::int64(91)}, {"lon", Value::int64(10)}}, std::nullopt},
      {"Float", {{"lat", Value::string("59.9")}, {"lon", Value::float64(10.7)}}, std::nullopt},
      {"Float", {{"lat", Value::float64(59.9)}}, std::nullopt},
      {"Float", {{"lat", Value::float64(-90)}, {"lon", Value::float64(180.5)}}, std::nullopt},
      {"Float",
       {{"lat", Value::float64(std::numeric_limits<double>::quiet_NaN())},
        {"lon", Value::float64(1)}},
       std::nullopt},
      {"Shape", {{"wkt", Value::string("POINT(10 60)")}}, GeoCoordinate{10, 60}},
      {"Shape",
       {{"wkt", Value::string("POLYGON((0 0, 4 0, 4 2, 0 2, 0 0))")}},
       GeoCoordinate{2, 1}},
      {"Shape", {{"wkt", Value::string("POINT(200 10)")}}, std::nullopt},
      {"Shape", {{"wkt", Value::string("not wkt")}}, std::nullopt},
      {"Shape", {{"wkt", Value::string("LINESTRING EMPTY")}}, std::nullopt},
      {"Shape", {{"wkt", Value::int64(3)}}, std::nullopt},
      {"Plain", {{"lat", Value::float64(1)}, {"lon", Value::float64(2)}}, std::nullopt},
  };
  return cases;
}

std::shared_ptr<Session> open_placed_session() {
  fixtures::ContainerDescription g;
  std::uint32_t i = 0;
  for (const Placed& c : placed_cases()) {
    g.nodes.push_back(fixtures::ContainerNode{
        Value::string(std::to_string(i)), Value::string(std::to_string(i)), c.type, c.properties});
    ++i;
  }
  // The pieces join into a single JSON member. Plain is left out, so its lat and lon have no
  // declared meaning. Fallback alone declares both a pair and a geometry.
  g.extra_metadata.push_back(
      R"("spatial_configs":{"Float":{"location":["lat","lon"]},)"
      R"("Fallback":{"location":["lat","lon"],"geometry":"wkt"},"Shape":{"geometry":"wkt"}})");
  const std::string bytes = fixtures::write_container(g);
  auto opened = session_open_bytes(fixtures::byte_span(bytes), "placed.trn", std::nullopt, 30);
  // A gtest ASSERT cannot be used in a function that returns a value, so failure is recorded here
  // and callers stop on the null pointer.
  EXPECT_TRUE(opened.has_value());
  return opened ? *opened : nullptr;
}

TEST(NodeCoordinate, ReadsThePairThenTheGeometry) {
  const auto session = open_placed_session();
  ASSERT_NE(session, nullptr);
  // Float, Fallback and Shape. If the declarations were not read, every case that expects no
  // coordinate would pass for the wrong reason.
  ASSERT_EQ(session->store()->declarations.spatial_configs.size(), 3u);
  std::uint32_t node = 0;
  for (const Placed& c : placed_cases()) {
    SCOPED_TRACE(testing::Message() << "node " << node << " of type " << c.type);
    EXPECT_EQ(node_coordinate(*session->store(), c.type, node), c.expected);
    ++node;
  }
}

TEST(NodeCoordinate, NoSpatialConfigurationGivesNone) {
  const auto session = open_placed_session();
  ASSERT_NE(session, nullptr);
  // Node 14 holds lat 1 and lon 2, a valid pair, so only the absent declaration explains the
  // missing coordinate.
  EXPECT_EQ(node_coordinate(*session->store(), "Plain", 14), std::nullopt);
  // Float is declared but the store has just 15 nodes; an index past the end yields no coordinate.
  EXPECT_EQ(node_coordinate(*session->store(), "Float", 9999), std::nullopt);
}

TEST(NodeCoordinate, TheLiveSceneCarriesInstanceCoordinates) {
  const auto session = open_placed_session();
  ASSERT_NE(session, nullptr);
  auto view = session_clone_view(*session);
  ASSERT_TRUE(view.has_value());
  // Asking for a slot is what brings each node into the view, and it has to happen before the view
  // is moved into the private session.
  ASSERT_TRUE(slot_for_node(view->slots, 0, "Float", "a").has_value());
  ASSERT_TRUE(slot_for_node(view->slots, 14, "Plain", "b").has_value());
  const auto private_session = session_with_view(*session, std::move(*view));
  const auto scene = scene_from_view(*private_session);
  ASSERT_TRUE(scene.has_value());
  ASSERT_GE(scene->nodes.size(), 2u);
  // The two nodes come last in the scene, in the order their slots were requested: Float, then
  // Plain.
  const SceneNode& placed = scene->nodes[scene->nodes.size() - 2];
  EXPECT_EQ(placed.coordinate, (GeoCoordinate{10.7, 59.9}));
  EXPECT_FALSE(scene->nodes.back().coordinate.has_value());
  // Written as i + 2 < size because subtracting from an unsigned size could wrap. The nodes ahead
  // of those two carry no coordinate.
  for (std::size_t i = 0; i + 2 < scene->nodes.size(); ++i) {
    EXPECT_FALSE(scene->nodes[i].coordinate.has_value());
  }
}

// Sets nothing but the coordinate, so the decision under test can rest on that field alone.
std::vector<SceneNode> nodes_at(const std::vector<std::optional<GeoCoordinate>>& places) {
  std::vector<SceneNode> nodes(places.size());
  for (std::size_t i = 0; i < places.size(); ++i) nodes[i].coordinate = places[i];
  return nodes;
}

TEST(AutoPicksGeo, NeedsEightInTenAndThreeDistinctPlaces) {
  const GeoCoordinate a{1, 2}, b{3, 4}, c{5, 6};
  using Places = std::vector<std::optional<GeoCoordinate>>;
  struct Case {
    const char* label;
    Places places;
    bool expected;
  };
  // Pads to ten nodes, the rest without a coordinate. `with` must hold at most ten entries, since
  // the copy does not check.
  const auto ten = [](std::vector<GeoCoordinate> with) {
    Places places(10);
    for (std::size_t i = 0; i < with.size(); ++i) places[i] = with[i];
    return places;
  };
  // The "seven" and "eight at two places" cases each break one rule and meet the other. In the
  // zero case, 0, -0.0 and `a` reach three places only if the sign of zero counts, although 0 ==
  // -0.0 for doubles.
  const Case cases[] = {
      {"empty", {}, false},
      {"seven of ten", ten({a, b, c, a, b, c, a}), false},
      {"eight of ten at three places", ten({a, b, c, a, b, c, a, b}), true},
      {"eight of ten at two places", ten({a, b, a, b, a, b, a, b}), false},
      {"zero and minus zero differ", ten({{0, 1}, {-0.0, 1}, a, a, a, a, a, a}), true},
      {"one node", {a}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(auto_picks_geo(nodes_at(c.places)), c.expected);
  }
}

}  // namespace
}  // namespace node_coordinate_tests
}  // namespace tarnel::visual
