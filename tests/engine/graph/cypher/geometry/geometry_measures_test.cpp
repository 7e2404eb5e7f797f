// Centroids, geodesic distances, areas, perimeters and lengths, distances between geometries and
// the intersection test by kinds, on small geometries whose answers are known by hand or by an
// independent formula.

#include "engine/graph/cypher/geometry/geometry_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/graph/cypher/geometry/geodesic.h"
#include "engine/graph/cypher/geometry/geometry_centroid.h"
#include "engine/graph/cypher/geometry/wkt_reader.h"

namespace tarnel::engine::cypher {
namespace geometry_measures_tests {
namespace {

// Equatorial radius in metres and flattening of WGS84, from which the expected values below are
// worked out.
constexpr double kA = 6378137.0;
constexpr double kF = 1 / 298.257223563;

// Uses EXPECT because ASSERT returns without a value and cannot be used in a function that returns
// one. A text that fails to parse is reported with its wording, and the test goes on with a
// default point.
Geometry wkt(const std::string& text) {
  auto g = parse_wkt_geometry(text);
  EXPECT_TRUE(g.has_value()) << text;
  return g ? *g : Geometry{GeoPoint{}};
}

// The area on WGS84 between the equator and latitude `lat` over `lon` degrees of longitude, by the
// authalic-latitude formula (bounded by a parallel, not a geodesic).
double band_area(double lat, double lon) {
  // The squared eccentricity is f(2 - f) and the polar radius is a(1 - f), so both follow from the
  // two constants above. At latitude 0 the sine is 0, which makes q and the area 0.
  const double e2 = kF * (2 - kF);
  const double e = std::sqrt(e2);
  const double b = kA * (1 - kF);
  const double s = std::sin(lat * std::numbers::pi / 180);
  const double q = s / (1 - e2 * s * s) + std::log((1 + e * s) / (1 - e * s)) / (2 * e);
  return b * b / 2 * q * lon * std::numbers::pi / 180;
}

TEST(GeometryCentroid, WeighsSegmentsAreasAndPoints) {
  struct Case {
    const char* wkt;
    double lat;
    double lon;
  };
  // WKT writes longitude first, the case fields hold latitude first. Weights are planar, in
  // degrees: the holed square gives (16 × 2 - 4 × 1) / 12 = 28 / 12. The two lines have lengths 2
  // and 4 and midpoints (1, 0) and (0, 4), hence longitude 2 / 6 and latitude 16 / 6. A ring
  // without area is weighed by its segments when it stands alone, and adds nothing beside a
  // polygon that has area.
  const std::vector<Case> cases{
      {"POINT(3 -1)", -1, 3},
      {"LINESTRING(0 0, 10 0, 10 10)", 2.5, 7.5},
      {"LINESTRING(3 3, 3 3)", 3, 3},
      {"MULTIPOINT((0 0), (2 4))", 2, 1},
      {"POLYGON((0 0, 4 0, 4 4, 0 4, 0 0))", 2, 2},
      {"POLYGON((0 0, 0 4, 4 4, 4 0, 0 0))", 2, 2},
      {"POLYGON((0 0, 4 0, 4 4, 0 4, 0 0), (0 0, 2 0, 2 2, 0 2, 0 0))", 28.0 / 12, 28.0 / 12},
      {"POLYGON((0 0, 2 0, 0 0))", 0, 1},
      {"MULTILINESTRING((0 0, 2 0), (0 2, 0 6))", 8.0 / 3, 1.0 / 3},
      {"MULTIPOLYGON(((0 0, 2 0, 2 2, 0 2, 0 0)), ((10 0, 10 0, 10 0, 10 0)))", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wkt);
    const auto centroid = geometry_centroid(wkt(c.wkt));
    ASSERT_TRUE(centroid.has_value()) << centroid.error();
    EXPECT_NEAR(centroid->lat, c.lat, 1e-12);
    EXPECT_NEAR(centroid->lon, c.lon, 1e-12);
  }
  // A collection has no centroid even when it holds a single point, and it gives the same message
  // as an empty geometry.
  for (const char* text : {"LINESTRING EMPTY", "MULTIPOINT EMPTY", "POLYGON EMPTY",
                           "GEOMETRYCOLLECTION(POINT(1 2))"}) {
    SCOPED_TRACE(text);
    const auto centroid = geometry_centroid(wkt(text));
    ASSERT_FALSE(centroid.has_value());
    EXPECT_EQ(centroid.error(), "Could not calculate centroid for geometry");
  }
  EXPECT_EQ(wkt_centroid("hello").error(), "Invalid WKT: InvalidWKT(\"Invalid type encountered\")");
  EXPECT_EQ(wkt_centroid("POINT(5 6)")->lat, 6);
}

TEST(Geodesic, MeasuresOnTheEllipsoid) {
  // One degree of the equator is a times one degree in radians.
  EXPECT_NEAR(geodesic_distance(0, 0, 0, 1), kA * std::numbers::pi / 180, 1e-6);
  EXPECT_NEAR(geodesic_distance(0, 0, 0, 1), 111319.49, 0.01);
  EXPECT_EQ(geodesic_distance(12.5, 7, 12.5, 7), 0.0);
  // On the equator, opposite points are closer over a pole than along the equator, which would
  // take about 20,037,508 m. Iterative distance formulas may fail to converge for such pairs, so
  // the result is first checked to be finite.
  const double antipodal = geodesic_distance(0, 0, 0, 180);
  EXPECT_TRUE(std::isfinite(antipodal));
  EXPECT_NEAR(antipodal, 20003931.4586, 0.01);  // along a meridian from pole to pole
  // The line takes its vertices as longitude, latitude, while geodesic_distance takes latitude
  // before longitude. The vertex {1, 0} is therefore the point 0, 1 in the calls below.
  EXPECT_NEAR(geodesic_line_length({{0, 0}, {1, 0}, {1, 1}}),
              geodesic_distance(0, 0, 0, 1) + geodesic_distance(0, 1, 1, 1), 1e-6);
}

TEST(GeometryMeasures, MeasuresAreasWhateverTheRingOrientation) {
  const double square = band_area(1, 1);
  struct Case {
    const char* wkt;
    double expected;
    double tolerance;
  };
  // The north side of each square is a geodesic while band_area ends at a parallel, so the two
  // differ slightly and the tolerance is relative to the area. Outer rings and holes appear in
  // both directions: the sign of a ring's area must not matter, and a hole is subtracted either
  // way.
  const std::vector<Case> cases{
      {"POLYGON((0 0, 1 0, 1 1, 0 1, 0 0))", square, square * 1e-4},
      {"POLYGON((0 0, 0 1, 1 1, 1 0, 0 0))", square, square * 1e-4},
      {"POLYGON((0 0, 1 0, 1 1, 0 1, 0 0), (0 0, 0 0.5, 0.5 0.5, 0.5 0, 0 0))",
       square - band_area(0.5, 0.5), square * 1e-4},
      {"POLYGON((0 0, 1 0, 1 1, 0 1, 0 0), (0 0, 0.5 0, 0.5 0.5, 0 0.5, 0 0))",
       square - band_area(0.5, 0.5), square * 1e-4},
      {"MULTIPOLYGON(((0 0, 1 0, 1 1, 0 1, 0 0)), ((5 0, 6 0, 6 1, 5 1, 5 0)))", 2 * square,
       square * 2e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wkt);
    const auto area = geodesic_area(wkt(c.wkt));
    ASSERT_TRUE(area.has_value());
    EXPECT_NEAR(*area, c.expected, c.tolerance);
  }
  // Ties the helper's own result to a fixed figure, so an error in band_area cannot pass unnoticed
  // by shifting the expected values.
  EXPECT_NEAR(square, 1.2308e10, 1e7);
  for (const char* text : {"POINT(1 2)", "LINESTRING(0 0, 1 1)", "MULTIPOINT((1 2))",
                           "MULTILINESTRING((0 0, 1 1))", "GEOMETRYCOLLECTION EMPTY"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(geodesic_area(wkt(text)).error(), "area() requires a polygon geometry");
  }
}

TEST(GeometryMeasures, PerimeterLeavesHolesOutAndLengthCountsThem) {
  const double side = geodesic_distance(0, 0, 0, 1);
  const Geometry plain = wkt("POLYGON((0 0, 1 0, 1 1, 0 1, 0 0))");
  const Geometry holed =
      wkt("POLYGON((0 0, 1 0, 1 1, 0 1, 0 0), (0.2 0.2, 0.2 0.4, 0.4 0.4, 0.4 0.2, 0.2 0.2))");
  const Geometry hole = wkt("LINESTRING(0.2 0.2, 0.2 0.4, 0.4 0.4, 0.4 0.2, 0.2 0.2)");
  // Exact equality fits here: the hole must add nothing at all to the sum, not merely little.
  EXPECT_EQ(*geodesic_perimeter(holed), *geodesic_perimeter(plain));
  EXPECT_NEAR(geodesic_length(holed), *geodesic_perimeter(plain) + geodesic_length(hole), 1e-6);
  // A line counts once, not there and back, and two identical lines count twice because overlaps
  // are not merged.
  EXPECT_NEAR(*geodesic_perimeter(wkt("LINESTRING(0 0, 1 0)")), side, 1e-6);
  EXPECT_NEAR(*geodesic_perimeter(wkt("MULTILINESTRING((0 0, 1 0), (0 0, 1 0))")), 2 * side, 1e-6);
  EXPECT_NEAR(*geodesic_perimeter(wkt("MULTIPOLYGON(((0 0, 1 0, 1 1, 0 1, 0 0)))")),
              *geodesic_perimeter(plain), 1e-6);
  // Where perimeter reports an error for points and collections, length answers 0. This holds even
  // for a collection with a line in it, whose members are not measured.
  EXPECT_EQ(geodesic_length(wkt("POINT(1 2)")), 0.0);
  EXPECT_EQ(geodesic_length(wkt("MULTIPOINT((1 2), (3 4))")), 0.0);
  EXPECT_EQ(geodesic_length(wkt("GEOMETRYCOLLECTION(LINESTRING(0 0, 1 0))")), 0.0);
  EXPECT_EQ(geodesic_length(wkt("LINESTRING(0 0)")), 0.0);
  for (const char* text : {"POINT(1 2)", "MULTIPOINT((1 2))", "GEOMETRYCOLLECTION EMPTY"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(geodesic_perimeter(wkt(text)).error(),
              "perimeter() requires a polygon or line geometry");
  }
}

TEST(GeometryMeasures, DecidesIntersectionsByKinds) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    bool expected;
  };
  const char* square = "POLYGON((0 0, 4 0, 4 4, 0 4, 0 0))";
  const char* holed = "POLYGON((0 0, 10 0, 10 10, 0 10, 0 0), (3 3, 7 3, 7 7, 3 7, 3 3))";
  // A point must lie strictly inside a polygon, so edges, corners and hole rings give false. Lines
  // and polygons need only touch a ring to intersect. A hole counts as outside for points, lines
  // and polygons lying wholly within it. For multi geometries and collections one matching member
  // is enough, and an empty geometry meets nothing. Several cases swap the arguments, since the
  // answer must not depend on their order.
  const std::vector<Case> cases{
      {"equal points", "POINT(1 2)", "POINT(1 2)", true},
      {"different points", "POINT(1 2)", "POINT(1 3)", false},
      {"point inside", "POINT(1 1)", square, true},
      {"polygon with point inside", square, "POINT(1 1)", true},
      {"point on an edge", "POINT(4 2)", square, false},
      {"point at a corner", square, "POINT(0 0)", false},
      {"point in a hole", "POINT(5 5)", holed, false},
      {"point on a hole's ring", "POINT(3 5)", holed, false},
      {"point on a segment", "POINT(1 1)", "LINESTRING(0 0, 2 2)", true},
      {"segment through a point", "LINESTRING(0 0, 2 2)", "POINT(2 2)", true},
      {"point beside a segment", "POINT(1 1.000001)", "LINESTRING(0 0, 2 2)", false},
      {"crossing lines", "LINESTRING(0 0, 2 2)", "LINESTRING(0 2, 2 0)", true},
      {"lines touching at an end", "LINESTRING(0 0, 1 1)", "LINESTRING(1 1, 2 0)", true},
      {"parallel lines", "LINESTRING(0 0, 1 0)", "LINESTRING(0 1, 1 1)", false},
      {"line inside a polygon", "LINESTRING(1 1, 2 2)", square, true},
      {"line crossing a ring", square, "LINESTRING(-1 2, 1 2)", true},
      {"line touching a ring", "LINESTRING(4 1, 5 1)", square, true},
      {"line within a hole", "LINESTRING(4 4, 5 5)", holed, false},
      {"line outside", "LINESTRING(5 5, 6 6)", square, false},
      {"overlapping polygons", square, "POLYGON((2 2, 6 2, 6 6, 2 6, 2 2))", true},
      {"polygons sharing an edge", square, "POLYGON((4 0, 8 0, 8 4, 4 4, 4 0))", true},
      {"disjoint polygons", square, "POLYGON((5 5, 6 5, 6 6, 5 6, 5 5))", false},
      {"polygon in a hole", holed, "POLYGON((4 4, 5 4, 5 5, 4 5, 4 4))", false},
      {"overlapping multipolygons", "MULTIPOLYGON(((0 0, 4 0, 4 4, 0 4, 0 0)))",
       "MULTIPOLYGON(((9 9, 10 9, 10 10, 9 9)), ((2 2, 6 2, 6 6, 2 6, 2 2)))", true},
      {"disjoint multipolygons", "MULTIPOLYGON(((0 0, 4 0, 4 4, 0 4, 0 0)))",
       "MULTIPOLYGON(((9 9, 10 9, 10 10, 9 9)))", false},
      {"multipoint member inside", "MULTIPOINT((9 9), (1 1))", square, true},
      {"collection member crossing", "GEOMETRYCOLLECTION(POINT(9 9), LINESTRING(-1 1, 1 1))",
       square, true},
      {"empty line", "LINESTRING EMPTY", square, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(geometries_intersect(wkt(c.a), wkt(c.b)), c.expected);
  }
}

TEST(GeometryMeasures, MeasuresDistancesToClosestPointsOrBetweenCentroids) {
  const Geometry square = wkt("POLYGON((0 0, 1 0, 1 1, 0 1, 0 0))");
  // Point takes latitude before longitude, the reverse of WKT. Inside the polygon the distance is
  // exactly 0.
  EXPECT_EQ(*distance_geometry_point(square, Point{0.5, 0.5}), 0.0);
  // East of the square the closest point is on its east edge, at the same latitude.
  EXPECT_NEAR(*distance_geometry_point(square, Point{0.5, 3}), geodesic_distance(0.5, 3, 0.5, 1),
              1e-6);
  // Beyond a corner the corner is closest.
  EXPECT_NEAR(*distance_geometry_point(square, Point{2, 2}), geodesic_distance(2, 2, 1, 1), 1e-6);
  // Inside a hole the hole's ring is closest.
  const Geometry holed = wkt("POLYGON((0 0, 10 0, 10 10, 0 10, 0 0), (3 3, 7 3, 7 7, 3 7, 3 3))");
  EXPECT_NEAR(*distance_geometry_point(holed, Point{5, 6.5}), geodesic_distance(5, 6.5, 5, 7),
              1e-6);
  // The foot of the perpendicular falls within the segment, at longitude 1, and not on one of its
  // ends.
  EXPECT_NEAR(*distance_geometry_point(wkt("LINESTRING(0 0, 2 0)"), Point{1, 1}),
              geodesic_distance(1, 1, 0, 1), 1e-6);
  EXPECT_NEAR(*distance_geometry_point(wkt("POINT(1 0)"), Point{0, 0}),
              geodesic_distance(0, 0, 0, 1), 1e-6);
  // The point lies in the second member only, so the search may not stop at the first polygon.
  EXPECT_EQ(*distance_geometry_point(wkt("MULTIPOLYGON(((5 5, 6 5, 6 6, 5 5)), ((0 0, 1 0, 1 1, "
                                         "0 1, 0 0)))"),
                                     Point{0.5, 0.5}),
            0.0);
  // Two separate failures: a kind that is not handled, and a handled kind without any vertex to be
  // closest.
  EXPECT_EQ(distance_geometry_point(wkt("MULTIPOINT((1 2))"), Point{0, 0}).error(),
            "Unsupported geometry for distance");
  EXPECT_EQ(distance_geometry_point(wkt("LINESTRING EMPTY"), Point{0, 0}).error(),
            "Cannot determine closest point");

  // Geometries that intersect are at distance 0. Otherwise the distance runs between centroids, so
  // the squares below are 3 degrees of longitude apart, from 0.5 to 3.5, although the gap between
  // their edges is 2 degrees.
  EXPECT_EQ(*distance_geometry_geometry(square, wkt("POLYGON((0.5 0.5, 2 0.5, 2 2, 0.5 0.5))")),
            0.0);
  EXPECT_NEAR(*distance_geometry_geometry(square, wkt("POLYGON((3 0, 4 0, 4 1, 3 1, 3 0))")),
              geodesic_distance(0.5, 0.5, 0.5, 3.5), 1e-6);
  // The collection's point lies outside the square, so a centroid is needed, and the error for the
  // missing one is passed on.
  EXPECT_EQ(distance_geometry_geometry(square, wkt("GEOMETRYCOLLECTION(POINT(9 9))")).error(),
            "Could not calculate centroid for geometry");
}

}  // namespace
}  // namespace geometry_measures_tests
}  // namespace tarnel::engine::cypher
