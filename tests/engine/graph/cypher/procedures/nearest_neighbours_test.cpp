// tn_knn through the read entry: geodesic distances from the configured coordinates or the
// centroid of the configured geometry, the order and its tie-break, k, and malformed calls.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "tests/engine/graph/cypher/procedures/procedure_test_graph.h"

namespace tarnel::engine::cypher {
namespace nearest_neighbours_tests {
namespace {

using procedure_test::rows_of;
using Texts = std::vector<std::string>;

// Places (ids 10-14) on the equator: 10 and 12 at longitude 1, 11 at longitude 2 in integers, 13
// with a text latitude and a square around longitude 4, 14 with a text latitude only. Spot 15 has
// no spatial configuration.
std::shared_ptr<DirGraph> places_graph() {
  // The push order sets the node indexes, so ids 10 to 15 become indexes 0 to 5. The tie between
  // places 10 and 12 is settled by index, so reordering these calls changes the expected rows.
  fixtures::ContainerDescription g;
  const auto place = [&g](std::int64_t id, Value lat, Value lon,
                          std::optional<std::string> shape = std::nullopt) {
    std::vector<std::pair<std::string, Value>> properties = {{"lat", std::move(lat)},
                                                             {"lon", std::move(lon)}};
    // Without a shape the property is absent, which leaves place 14 with neither a numeric
    // latitude nor a geometry to measure from; it appears in no expected result.
    if (shape) properties.emplace_back("shape", Value::string(*shape));
    g.nodes.push_back(fixtures::ContainerNode{Value::int64(id), Value::string("p"), "Place",
                                              std::move(properties)});
  };
  place(10, Value::float64(0.0), Value::float64(1.0));
  place(11, Value::int64(0), Value::int64(2));
  place(12, Value::float64(0.0), Value::float64(1.0));
  // The ring spans longitudes 3 to 5 and latitudes -1 to 1, so its centroid is longitude 4,
  // latitude 0. The stored `lon` is 5, so a distance of 4 degrees from the origin shows that the
  // centroid was used and not that value.
  place(13, Value::string("x"), Value::float64(5.0), "POLYGON((3 -1, 5 -1, 5 1, 3 1, 3 -1))");
  place(14, Value::string("x"), Value::float64(5.0));
  // The spot lies exactly at the origin under the same property names as a place, so an empty
  // answer for 'Spot' comes from the lack of configuration, not from a lack of coordinates.
  g.nodes.push_back(
      fixtures::ContainerNode{Value::int64(15),
                              Value::string("s"),
                              "Spot",
                              {{"lat", Value::float64(0.0)}, {"lon", Value::float64(0.0)}}});
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  // EXPECT records a failure and goes on, since ASSERT cannot be used in a function that returns a
  // value. The null result then stops each test at its ASSERT_NE.
  EXPECT_TRUE(loaded.has_value());
  if (!loaded) return nullptr;
  // Set on the opened graph under the type's name, so it applies to Place alone.
  records::SpatialConfig config;
  config.location = records::TextPair{"lat", "lon"};
  config.geometry = "shape";
  (*loaded)->declarations.spatial_configs["Place"] = config;
  return *loaded;
}

struct Case {
  const char* name;
  std::string query;
  Texts expected;
};

// Adds only the braces and the YIELD, so a test makes a malformed call by leaving out or changing
// an argument.
std::string knn(const std::string& arguments) {
  return "CALL tn_knn({" + arguments + "}) YIELD node, distance_m RETURN node.id, distance_m";
}

// One degree along the equator is 111319.49 m, so the expected distances are multiples of it:
// 222638.98 for 2 degrees, 333958.47 for 3. Places 10 and 12 are equally far; 12 has index 2
// against 0 and comes first, so with k 1 the tie-break decides which of them is returned at all.
TEST(NearestNeighbours, NearestFirstWithTheHigherIndexOnTies) {
  const auto graph = places_graph();
  ASSERT_NE(graph, nullptr);
  // A numeric k is cut to a whole number and raised to at least 1: 3.9 gives 3 rows, 0 and -3 give
  // one. A text k gives the same four places as leaving k out.
  const Case cases[] = {
      {"every measurable node; a polygon's centroid stands in for a text latitude",
       knn("lat: 0, lon: 0, target_type: 'Place'"),
       {"12 | 111319.49", "10 | 111319.49", "11 | 222638.98", "13 | 445277.96"}},
      {"k rows",
       knn("lat: 0.0, lon: 0, target_type: 'Place', k: 2"),
       {"12 | 111319.49", "10 | 111319.49"}},
      {"a float k is truncated",
       knn("lat: 0, lon: 0, target_type: 'Place', k: 3.9"),
       {"12 | 111319.49", "10 | 111319.49", "11 | 222638.98"}},
      {"k 0 gives one row", knn("lat: 0, lon: 0, target_type: 'Place', k: 0"), {"12 | 111319.49"}},
      {"so does k -3", knn("lat: 0, lon: 0, target_type: 'Place', k: -3"), {"12 | 111319.49"}},
      {"a k of another kind is the default",
       knn("lat: 0, lon: 4, target_type: 'Place', k: 'one'"),
       {"13 | 0.00", "11 | 222638.98", "12 | 333958.47", "10 | 333958.47"}},
      {"a type without spatial configuration gives no rows",
       knn("lat: 0, lon: 0, target_type: 'Spot'"),
       {}},
      {"the column under an alias",
       "CALL tn_knn({lat: 0, lon: 0, target_type: 'Place', k: 1}) YIELD node AS n, "
       "distance_m AS d RETURN n.id, d",
       {"12 | 111319.49"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rows_of(*graph, c.query), c.expected);
  }
}

// A refused call comes back from `rows_of` as a single text starting with "error: ". A type that
// no node has is an error, whereas 'Spot' above, which exists but is not configured, gives no
// rows.
TEST(NearestNeighbours, RefusesMalformedCalls) {
  const auto graph = places_graph();
  ASSERT_NE(graph, nullptr);
  const Case cases[] = {
      {"lat first",
       knn("lon: 0, target_type: 'Place'"),
       {"error: CALL tn_knn: missing required parameter 'lat'. Accepted parameters \u2014 "
        "required: [lat, lon, target_type], optional: [k]."}},
      {"a text latitude",
       knn("lat: 'x', lon: 0, target_type: 'Place'"),
       {"error: CALL tn_knn: parameter 'lat' must be numeric, got String(\"x\")"}},
      {"then lon",
       knn("lat: 0, lon: true, target_type: 'Place'"),
       {"error: CALL tn_knn: parameter 'lon' must be numeric, got Boolean(true)"}},
      {"then the type",
       knn("lat: 0, lon: 0"),
       {"error: CALL tn_knn: missing required parameter 'target_type'. Use map syntax \u2014 "
        "e.g. CALL tn_knn({target_type: 'X'}). Accepted parameters \u2014 required: [lat, lon, "
        "target_type], optional: [k]."}},
      {"node must be yielded",
       "CALL tn_knn({lat: 0, lon: 0, target_type: 'Place'}) YIELD distance_m RETURN distance_m",
       {"error: CALL tn_knn: must YIELD 'node'. Got [\"distance_m\"]."}},
      {"so must distance_m",
       "CALL tn_knn({lat: 0, lon: 0, target_type: 'Place'}) YIELD node RETURN node",
       {"error: CALL tn_knn: must YIELD 'distance_m'. Got [\"node\"]."}},
      {"an unknown type",
       knn("lat: 0, lon: 0, target_type: 'Nope'"),
       {"error: Type 'Nope' has no nodes in this graph"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rows_of(*graph, c.query), c.expected);
  }
}

}  // namespace
}  // namespace nearest_neighbours_tests
}  // namespace tarnel::engine::cypher
