// Buffers in metres, polygon boolean operations, convex hulls and validity, checked against hand
// computed radii, planar areas and vertex sets.

#include "engine/graph/cypher/geometry/geometry_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/graph/cypher/geometry/wkt_reader.h"
#include "engine/graph/cypher/geometry/wkt_writer.h"

namespace tarnel::engine::cypher {
namespace geometry_operations_tests {
namespace {

// A value-returning helper cannot use ASSERT, so a text that fails to parse is recorded by EXPECT
// with the text itself, and a default point is returned. The test then runs on to its end but
// still counts as failed.
Geometry wkt(const std::string& text) {
  auto g = parse_wkt_geometry(text);
  EXPECT_TRUE(g.has_value()) << text;
  return g ? *g : Geometry{GeoPoint{}};
}

// Shoelace formula over consecutive vertex pairs. The ring must repeat its first point at the end,
// or the closing edge is left out of the sum. For the square 0 0, 2 0, 2 2, 0 2, 0 0 the terms are
// 0, 4, 4 and 0, so the area is 8 / 2 = 4. The absolute value makes the winding direction
// irrelevant.
double ring_area(const GeoRing& ring) {
  double twice = 0.0;
  // Writing the bound as i + 1 < size keeps an empty ring out of the loop, where size - 1 would
  // wrap around.
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    twice += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
  }
  return std::abs(twice / 2);
}

// The result is in squared coordinate units, not square metres. Members are summed independently,
// so an area covered by two overlapping members would count twice.
double planar_area(const GeoMultiPolygon& m) {
  double total = 0.0;
  for (const GeoPolygon& p : m.polygons) {
    total += ring_area(p.exterior);
    for (const GeoRing& hole : p.interiors) total -= ring_area(hole);
  }
  return total;
}

// Every vertex of the single polygon lies `radius` from the centre.
void expect_circle(const GeoMultiPolygon& m, GeoPoint centre, double radius) {
  // The assertion guards the call to front() on an empty vector. It leaves only this helper, and
  // the calling test carries on.
  ASSERT_EQ(m.polygons.size(), 1u);
  const GeoRing& ring = m.polygons.front().exterior;
  EXPECT_EQ(ring.size(), 33u);  // 32 arcs of about 0.2 radians, closed
  for (const GeoPoint& p : ring) {
    // The tolerance is relative because the radii are small: 1000 metres at the equator is about
    // 0.00898 degrees.
    EXPECT_NEAR(std::hypot(p.x - centre.x, p.y - centre.y), radius, radius * 1e-9);
  }
}

TEST(GeometryBuffer, ConvertsMetresAtTheCentroidLatitude) {
  const auto equator = geometry_buffer_meters(wkt("POINT(0 0)"), 1000);
  ASSERT_TRUE(equator.has_value());
  expect_circle(*equator, {0, 0}, 1000 / 111320.0);
  const auto north = geometry_buffer_meters(wkt("POINT(10 60)"), 1000);
  ASSERT_TRUE(north.has_value());
  // The divisor is 83490, the mean of 111320 and 111320 times cos 60, so the radius grows to about
  // 0.01198 degrees. One radius serves both axes, which is why the outline remains a circle in
  // degrees this far north.
  expect_circle(*north, {10, 60}, 1000 / (0.5 * 111320 * 1.5));
  // A line whose points coincide is buffered as its point.
  const auto dot = geometry_buffer_meters(wkt("LINESTRING(0 0, 0 0)"), 1000);
  ASSERT_TRUE(dot.has_value());
  expect_circle(*dot, {0, 0}, 1000 / 111320.0);
  // A square grows on every side.
  const auto grown = geometry_buffer_meters(wkt("POLYGON((0 0, 1 0, 1 1, 0 1, 0 0))"), 1000);
  ASSERT_TRUE(grown.has_value());
  // The unbuffered square has area 1, so a larger area is enough to show growth without depending
  // on how the corners are drawn.
  EXPECT_GT(planar_area(*grown), 1.0);
  const auto lines = geometry_buffer_meters(wkt("MULTILINESTRING((0 0, 1 0))"), 1000);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(lines->polygons.size(), 1u);
}

TEST(GeometryBuffer, RefusesNegativeDistancesAndPointSets) {
  struct Case {
    const char* name;
    const char* wkt;
    double meters;
    // Holds either the written geometry or "error: " followed by the message, matching the string
    // built in the loop below.
    std::string expected;
  };
  // The multipoint with -1 fixes the order of the checks: the distance is judged before the kind.
  // NaN compares false with every number, so it is not reported as negative and is expected to
  // give an empty result, as zero does.
  const std::vector<Case> cases{
      {"negative", "POINT(0 0)", -1, "error: buffer(): negative distances are not supported"},
      {"negative before the kind", "MULTIPOINT((0 0))", -1,
       "error: buffer(): negative distances are not supported"},
      {"multipoint", "MULTIPOINT((0 0), (1 1))", 10, "error: buffer(): unsupported geometry type"},
      {"collection", "GEOMETRYCOLLECTION(POINT(0 0))", 10,
       "error: buffer(): unsupported geometry type"},
      {"line by nothing", "LINESTRING(0 0, 1 1)", 0, "MULTIPOLYGON EMPTY"},
      {"empty line", "LINESTRING EMPTY", 10, "MULTIPOLYGON EMPTY"},
      {"point by nothing", "POINT(0 0)", 0, "MULTIPOLYGON EMPTY"},
      {"not a number", "POINT(0 0)", std::nan(""), "MULTIPOLYGON EMPTY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = geometry_buffer_meters(wkt(c.wkt), c.meters);
    EXPECT_EQ(result ? geometry_to_wkt(Geometry{*result}) : "error: " + result.error(), c.expected);
  }
}

TEST(GeometryBooleans, CombinePolygonsIntoMultiPolygons) {
  // The squares a and b have area 4 each and share the unit square from 1 1 to 2 2. That gives 4 +
  // 4 - 1 = 7 for the union, 1 for the intersection and 4 - 1 = 3 for the difference. The third
  // operand touches neither.
  const Geometry a = wkt("POLYGON((0 0, 2 0, 2 2, 0 2, 0 0))");
  const Geometry b = wkt("POLYGON((1 1, 3 1, 3 3, 1 3, 1 1))");
  const Geometry far = wkt("MULTIPOLYGON(((5 5, 6 5, 6 6, 5 6, 5 5)))");
  const auto both = geometry_union(a, b);
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->polygons.size(), 1u);
  EXPECT_DOUBLE_EQ(planar_area(*both), 7.0);
  const auto common = geometry_intersection(a, b);
  ASSERT_TRUE(common.has_value());
  EXPECT_EQ(common->polygons.size(), 1u);
  EXPECT_DOUBLE_EQ(planar_area(*common), 1.0);
  const auto rest = geometry_difference(a, b);
  ASSERT_TRUE(rest.has_value());
  EXPECT_DOUBLE_EQ(planar_area(*rest), 3.0);
  // Operands with nothing in common are a success with no polygons, not an error.
  EXPECT_EQ(geometry_to_wkt(Geometry{*geometry_intersection(a, far)}), "MULTIPOLYGON EMPTY");
  const auto apart = geometry_union(a, far);
  ASSERT_TRUE(apart.has_value());
  EXPECT_EQ(apart->polygons.size(), 2u);
  EXPECT_DOUBLE_EQ(planar_area(*apart), 5.0);
  // A self-intersecting operand still gives a result.
  EXPECT_TRUE(geometry_union(wkt("POLYGON((0 0, 2 2, 2 0, 0 2, 0 0))"), far).has_value());
  // The collection is refused even though its one member is a polygon. Each text is tried as the
  // left operand of a union and as the right operand of a difference, so both positions are
  // covered.
  for (const char* text : {"POINT(0 0)", "LINESTRING(0 0, 1 1)", "MULTIPOINT((0 0))",
                           "GEOMETRYCOLLECTION(POLYGON((0 0, 1 0, 1 1, 0 0)))"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(geometry_union(wkt(text), a).error(),
              "boolean ops require polygonal input \u2014 use buffer() to convert lines/points "
              "first");
    // Here the message comes from the constant, while the check above spells it out, so a change
    // of wording also needs the literal edited.
    EXPECT_EQ(geometry_difference(a, wkt(text)).error(), std::string(kPolygonalInput));
  }
}

TEST(GeometryHull, EnclosesEveryCoordinate) {
  // The point 0.2 0.2 lies inside the triangle of the other three, so the hull keeps three corners
  // and its closing point, four in all.
  const std::vector<Geometry> points{wkt("POINT(0 0)"), wkt("POINT(1 0)"), wkt("POINT(0 1)"),
                                     wkt("POINT(0.2 0.2)")};
  const auto hull = convex_hull_of(points);
  ASSERT_TRUE(hull.has_value());
  const auto* polygon = std::get_if<GeoPolygon>(&hull->kind);
  ASSERT_NE(polygon, nullptr);
  ASSERT_EQ(polygon->exterior.size(), 4u);
  std::vector<std::pair<double, double>> corners;
  for (std::size_t i = 0; i + 1 < polygon->exterior.size(); ++i) {
    corners.emplace_back(polygon->exterior[i].x, polygon->exterior[i].y);
  }
  // Neither the starting corner nor the direction of the hull is part of the contract tested here.
  // Dropping the closing point and sorting by x, then y, makes the comparison independent of both.
  std::sort(corners.begin(), corners.end());
  EXPECT_EQ(corners, (std::vector<std::pair<double, double>>{{0, 0}, {0, 1}, {1, 0}}));

  const std::vector<Geometry> mixed{wkt("LINESTRING(0 0, 4 0)"),
                                    wkt("MULTIPOLYGON(((0 4, 1 4, 1 5, 0 4)))")};
  const auto mixed_hull = convex_hull_of(mixed);
  ASSERT_TRUE(mixed_hull.has_value());
  EXPECT_TRUE(std::holds_alternative<GeoPolygon>(mixed_hull->kind));

  // A collection adds no coordinates to the hull, even with a point inside it, and an empty line
  // has none to give, so this input ends in the error.
  const std::vector<Geometry> nothing{wkt("GEOMETRYCOLLECTION(POINT(1 1))"),
                                      wkt("LINESTRING EMPTY")};
  EXPECT_EQ(convex_hull_of(nothing).error(), "convex_hull(): no points to hull");
}

TEST(GeometryValidity, FollowsTheSimpleFeaturesRules) {
  struct Case {
    const char* wkt;
    bool valid;
  };
  // The bow tie's diagonals cross at 0.5 0.5. In the multipolygon each member is valid alone, but
  // the two overlap between 1 1 and 2 2, which makes the whole invalid.
  const std::vector<Case> cases{
      {"POLYGON((0 0, 1 0, 1 1, 0 1, 0 0))", true},
      {"POLYGON((0 0, 1 1, 1 0, 0 1, 0 0))", false},  // a bow tie
      {"POLYGON((0 0, 1 0, 0 0))", false},            // too few points for a ring
      {"POLYGON((0 0, 4 0, 4 4, 0 4, 0 0), (5 5, 6 5, 6 6, 5 5))", false},  // hole outside
      {"MULTIPOLYGON(((0 0, 2 0, 2 2, 0 2, 0 0)), ((1 1, 3 1, 3 3, 1 3, 1 1)))", false},
      {"LINESTRING(0 0, 1 1)", true},
      {"POINT(1 2)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wkt);
    EXPECT_EQ(geometry_is_valid(wkt(c.wkt)), c.valid);
  }
}

}  // namespace
}  // namespace geometry_operations_tests
}  // namespace tarnel::engine::cypher
