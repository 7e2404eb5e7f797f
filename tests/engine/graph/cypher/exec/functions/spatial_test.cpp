// The spatial functions through the read entry: node spatial records (configured and conventional
// properties), spatial resolution of variables, properties, points and WKT texts, and every
// function's answers, Nulls and error texts, on each storage backend.

#include "engine/graph/cypher/exec/functions/spatial.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/where/spatial_test_graph.h"

namespace tarnel::engine::cypher {
namespace spatial_tests {
namespace {

using spatial_test::Case;
using spatial_test::run;

// The text a query gives when intersects cannot find spatial data in an argument. The prefix is
// how a failed query appears in the result text.
const std::string kUnresolved = "error: " + std::string(kUnresolvedSpatialArgument);

// Builds a query on the node with the given title: one("both", "centroid(n)") gives MATCH (n
// {title: 'both'}) RETURN centroid(n). The doubled braces come out as single ones. The title is
// inserted as it is, so one containing a quote would break the query.
std::string one(const char* title, const std::string& items) {
  return fmt::format("MATCH (n {{title: '{}'}}) RETURN {}", title, items);
}

// Shows which property wins when a node has several. Geometry and location are resolved
// separately: for "both", centroid(n) uses the geometry and gives point(2, 2), while the distance
// of 0.00 to point(1, 2) shows that distance uses the location. An unusable property, such as
// invalid WKT or a latitude without its longitude, falls through to the next name. For a type with
// configured properties the conventional names are not consulted, but n.wkt still works as an
// ordinary property holding text.
TEST(SpatialRecords, ReadConfiguredAndConventionalProperties) {
  const std::vector<Case> cases{
      {"invalid wkt_geometry falls to geometry",
       one("bad wkt", "centroid(n), centroid(n.geometry)"), "point(59, 10) | point(59, 10)"},
      {"latitude without longitude falls to lat and lon",
       one("pair fallback", "centroid(n.location), distance(n, point(60, 10))"),
       "point(60, 10) | 0.00"},
      {"a numeric text is no number", one("text latitude", "centroid(n), distance(n, point(0, 0))"),
       "NULL | NULL"},
      {"no spatial data", one("nothing", "centroid(n), contains(n, point(0, 0)), n.geometry"),
       "NULL | false | NULL"},
      {"geometry first, location first",
       one("both", "centroid(n), distance(n, point(1, 2)), centroid(n.location)"),
       "point(2, 2) | 0.00 | point(1, 2)"},
      {"a polygon alone stands for its centroid", one("only polygon", "centroid(n), n.location"),
       "point(12, 12) | NULL"},
      {"Int64 and UniqueId are numbers", one("whole numbers", "centroid(n)"), "point(5, 6)"},
      {"configured geometry and location",
       one("configured", "centroid(n), distance(n, point(1.5, 0.5))"), "point(1, 1) | 0.00"},
      {"a shape name beats a point name", one("configured", "centroid(n.zone)"), "point(5.5, 5.5)"},
      {"a configured point", one("configured", "centroid(n.entrance)"), "point(0.5, 0.5)"},
      {"other properties are evaluated", one("configured", "centroid(n.wkt)"), "point(50, 50)"},
      {"a configured type ignores conventional names",
       one("configured empty", "centroid(n), centroid(n.geometry), centroid(n.wkt)"),
       "NULL | NULL | point(1, 1)"},
  };
  // Node properties are read from storage here, so the same answers are demanded of each backend.
  for (const auto backend : spatial_test::kBackends) {
    SCOPED_TRACE(scan_test::backend_name(backend));
    // Declared before the graph so that it is destroyed after it: the directory outlives the graph
    // that was built with it.
    fixtures::FixtureDir dir;
    const auto graph = spatial_test::places_graph(backend, dir);
    for (const Case& c : cases) {
      // Nested inside the backend's trace, so a failure names both the backend and the case.
      SCOPED_TRACE(c.name);
      EXPECT_EQ(run(*graph, c.query), c.expected);
    }
  }
}

// The container is judged by its geometry. An item given as a node is judged by one point, its
// location or else its centroid, while an item given as n.geometry must fit as a whole. In the
// second case the centroid lies inside but the polygon reaches out, hence true and then false.
// Missing spatial data on either side gives false and not an error.
TEST(SpatialFunctions, ContainsTestsLocationsCentroidsAndWholeGeometries) {
  // Each query binds its nodes by title, so the expected answers depend on the shapes that
  // places_graph gives to those titles.
  const std::vector<Case> cases{
      {"a location inside",
       "MATCH (r {title: 'square'}), (n {title: 'both'}) RETURN contains(r, n), "
       "contains(r, n.geometry)",
       "true | true"},
      {"a centroid inside, the polygon not",
       "MATCH (r {title: 'centre of only polygon'}), (n {title: 'only polygon'}) RETURN "
       "contains(r, n), contains(r, n.geometry)",
       "true | false"},
      {"a container without geometry",
       "MATCH (r {title: 'empty'}), (n {title: 'both'}) RETURN contains(r, n)", "false"},
      {"an item without spatial data",
       "MATCH (r {title: 'square'}), (n {title: 'nothing'}) RETURN contains(r, n)", "false"},
      {"a node's shape", "MATCH (n {title: 'configured'}) RETURN contains(n.zone, point(5.5, 5.5))",
       "true"},
  };
  for (const auto backend : spatial_test::kBackends) {
    SCOPED_TRACE(scan_test::backend_name(backend));
    // A new directory per backend keeps the graphs from sharing files. It must be declared before
    // the graph, which is then destroyed first.
    fixtures::FixtureDir dir;
    const auto graph = spatial_test::places_graph(backend, dir);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(run(*graph, c.query), c.expected);
    }
  }
}

// These queries have no MATCH, so the arguments are points, numbers, WKT texts or null. Missing
// data is treated differently by function: contains gives false, centroid, area and distance give
// NULL, and intersects, latitude and longitude fail. A point on the edge counts as neither
// contained nor intersecting. Points and WKT are not interchangeable everywhere: latitude rejects
// a WKT point, and area refuses a point value with another message than a WKT point.
TEST(SpatialFunctions, AnswerWithoutAGraph) {
  // A square from 0 to 4 degrees both ways, with its centre at point(2, 2). WKT writes longitude
  // first, whereas point() takes latitude first; in a symmetric square the difference does not
  // show.
  const char* square = "'POLYGON((0 0, 4 0, 4 4, 0 4, 0 0))'";
  // Turns an expression into a complete query that returns a single cell.
  const auto q = [](const std::string& expr) { return "RETURN " + expr + " AS v"; };
  // The format string is a run-time argument, so fmt needs the runtime wrapper to accept it. A
  // plain {} inserts the square once, and {0} can repeat it, as the area cases do. A literal brace
  // in such a string would have to be doubled.
  const auto with = [&](const char* f) { return q(fmt::format(fmt::runtime(f), square)); };
  // The distance between two polygons is taken between centroids: (2, 2) and (2, 12), not the gap
  // between the edges. A point outside a polygon is measured to the nearest edge, so point(2, 5)
  // compares with (2, 4). The centroid of a line is weighted by length: segments of 10 with
  // midpoints (5, 0) and (10, 5) average to longitude 7.5 and latitude 2.5. In the hull cases
  // point(0, 1) becomes the WKT vertex 1 0, and a text that does not parse is skipped when the
  // list holds others that do.
  const std::vector<Case> cases{
      {"point", q("point(91, 500)"), "point(91, 500)"},
      {"distance of points", q("distance(point(0, 0), point(0, 1))"), "111319.49"},
      {"distance of numbers", q("distance(0, 0, 0, 1)"), "111319.49"},
      {"distance to a geometry", with("distance({}, point(2, 2))"), "0.00"},
      {"distance from a geometry", with("distance(point(2, 5), {}) = distance(2, 5, 2, 4)"),
       "true"},
      {"distance between geometries",
       with("distance({}, 'POLYGON((10 0, 14 0, 14 4, 10 4, 10 0))') = distance(2, 2, 2, 12)"),
       "true"},
      {"distance to nothing", q("distance(point(0, 0), 'junk')"), "NULL"},
      {"distance to a multipoint", q("distance(point(0, 0), 'MULTIPOINT((1 1))')"),
       "error: Unsupported geometry for distance"},
      {"contains a point", with("contains({}, point(2, 2))"), "true"},
      {"a point on the edge", with("contains({}, point(0, 2))"), "false"},
      {"a point outside the box", with("contains({}, point(5, 5))"), "false"},
      {"contains a polygon", with("contains({}, 'POLYGON((1 1, 2 1, 2 2, 1 1))')"), "true"},
      {"contains nothing", with("contains({}, null)"), "false"},
      {"a container that is nothing", q("contains(null, point(1, 1))"), "false"},
      {"a container that is a point", q("contains(point(1, 1), point(1, 1))"),
       "error: contains(): first arg must be a geometry, not a point"},
      {"equal points intersect", q("intersects(point(1, 2), point(1, 2))"), "true"},
      {"different points do not", q("intersects(point(1, 2), point(1, 3))"), "false"},
      {"a point on the edge does not intersect", with("intersects({}, point(0, 2))"), "false"},
      {"a point inside intersects", with("intersects(point(2, 2), {})"), "true"},
      {"overlapping multipolygons",
       q("intersects('MULTIPOLYGON(((0 0, 4 0, 4 4, 0 4, 0 0)))', "
         "'MULTIPOLYGON(((2 2, 6 2, 6 6, 2 6, 2 2)))')"),
       "true"},
      {"disjoint boxes", with("intersects({}, 'LINESTRING(5 5, 6 6)')"), "false"},
      {"intersects nothing", q("intersects(null, point(1, 2))"), kUnresolved},
      {"intersects junk", with("intersects({}, 'junk')"), kUnresolved},
      {"centroid of a point", q("centroid(point(1, 2))"), "point(1, 2)"},
      {"centroid of a line", q("centroid('LINESTRING(0 0, 10 0, 10 10)')"), "point(2.5, 7.5)"},
      {"centroid of points", q("centroid('MULTIPOINT((0 0), (2 4))')"), "point(2, 1)"},
      {"centroid of nothing", q("centroid(null)"), "NULL"},
      {"centroid of a collection", q("centroid('GEOMETRYCOLLECTION(POINT(1 1))')"),
       "error: Could not calculate centroid for geometry"},
      {"area", with("area({0}) > 1.9e11 AND area({0}) < 2.0e11"), "true"},
      {"area of a point value", q("area(point(1, 2))"),
       "error: area(): arg must be a polygon geometry, not a point"},
      {"area of a WKT point", q("area('POINT(1 2)')"), "error: area() requires a polygon geometry"},
      {"area of nothing", q("area(null)"), "NULL"},
      {"perimeter", q("perimeter('LINESTRING(0 0, 1 0)')"), "111319.49"},
      {"perimeter of a point value", q("perimeter(point(1, 2))"),
       "error: perimeter(): arg must be a geometry, not a point"},
      {"perimeter of a WKT point", q("perimeter('POINT(1 2)')"),
       "error: perimeter() requires a polygon or line geometry"},
      {"perimeter of nothing", q("perimeter(null)"), "NULL"},
      {"latitude", q("latitude(point(59.9, 10.7))"), "59.90"},
      {"longitude", q("longitude(point(59.9, 10.7))"), "10.70"},
      {"latitude of nothing", q("latitude(null)"), "error: latitude() requires a Point argument"},
      {"longitude of text", q("longitude('POINT(1 2)')"),
       "error: longitude() requires a Point argument"},
      {"buffer of blank text", q("geom_buffer('  ', 10)"), "NULL"},
      {"buffer of nothing", q("geom_buffer(null, 10)"), "NULL"},
      {"buffer of junk", q("geom_buffer('junk', 10)"),
       "error: Invalid WKT: InvalidWKT(\"Invalid type encountered\")"},
      {"buffer of a number", q("geom_buffer(1, 10)"),
       "error: expected a WKT string, Point, or spatial node/property"},
      {"buffer by text", q("geom_buffer('POINT(0 0)', '10')"),
       "error: geom_buffer(): second argument must be numeric (meters)"},
      {"buffer by a negative distance", q("geom_buffer(point(0, 0), -1)"),
       "error: buffer(): negative distances are not supported"},
      {"buffer of a multipoint", q("geom_buffer('MULTIPOINT((0 0))', 10)"),
       "error: buffer(): unsupported geometry type"},
      // 32 arcs of a 1000 m circle enclose 16 sin(2 pi / 32) km2, a little less on the ellipsoid.
      {"buffer of a point value",
       q("area(geom_buffer(point(0, 0), 1000)) > 3.05e6 AND "
         "area(geom_buffer(point(0, 0), 1000)) < 3.1215e6"),
       "true"},
      {"length", q("geom_length('LINESTRING(0 0, 1 0)')"), "111319.49"},
      {"length of a point", q("geom_length(point(1, 2))"), "0.00"},
      {"length of nothing", q("geom_length(null)"), "NULL"},
      {"validity of a bow tie", q("geom_is_valid('POLYGON((0 0, 1 1, 1 0, 0 1, 0 0))')"), "false"},
      {"validity of a square", with("geom_is_valid({})"), "true"},
      {"validity of nothing", q("geom_is_valid(' ')"), "NULL"},
      {"hull of a list", q("geom_convex_hull(['POINT(0 0)', 'POINT(1 0)', 'POINT(0 1)', 'junk'])"),
       "\"POLYGON((0 0,0 1,1 0,0 0))\""},
      {"hull of a list text",
       q("geom_convex_hull(\"['POINT(0 0)', 'POINT(1 0)', 'POINT(0 1)', 'POINT(0.2 0.2)']\")"),
       "\"POLYGON((0 0,0 1,1 0,0 0))\""},
      {"hull of arguments", q("geom_convex_hull('POINT(0 0)', point(0, 1), null, 'POINT(0 1)')"),
       "\"POLYGON((0 0,0 1,1 0,0 0))\""},
      {"hull of a list without WKT", q("geom_convex_hull([1, 2])"),
       "error: expected a WKT string, Point, or spatial node/property"},
      {"hull of nothing", q("geom_convex_hull(null, null)"), "NULL"},
      {"hull of a collection", q("geom_convex_hull('GEOMETRYCOLLECTION(POINT(1 1))')"),
       "error: convex_hull(): no points to hull"},
      {"union with nothing", with("geom_union(null, {})"), "NULL"},
      {"disjoint intersection", with("geom_intersection({}, 'POLYGON((5 5, 6 5, 6 6, 5 6, 5 5))')"),
       "\"MULTIPOLYGON EMPTY\""},
      {"intersection", with("geom_intersection({}, 'POLYGON((2 2, 6 2, 6 6, 2 6, 2 2))')"),
       "\"MULTIPOLYGON(((4 4,4 2,2 2,2 4,4 4)))\""},
      // Split edges are other geodesics, so the areas add up only to within 0.02 percent.
      {"union and difference",
       with("abs(area(geom_union({0}, 'POLYGON((2 2, 6 2, 6 6, 2 6, 2 2))')) - area({0}) - "
            "area(geom_difference('POLYGON((2 2, 6 2, 6 6, 2 6, 2 2))', {0}))) < 1e8"),
       "true"},
      {"a point operand", with("geom_union('POINT(0 0)', {})"),
       "error: boolean ops require polygonal input \u2014 use buffer() to convert lines/points "
       "first"},
  };
  fixtures::FixtureDir dir;
  // One backend is enough, because these expressions read no stored properties. The graph is there
  // because a query needs one to run on.
  const auto graph = spatial_test::places_graph(scan_test::Backend::Memory, dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The comparison is on display text, which shows floats with two decimals. Results that cannot
    // be pinned that way are tested as a range or an equation inside the query, giving true.
    EXPECT_EQ(run(*graph, c.query), c.expected);
  }
}

// A wrong argument count is reported before the arguments are judged: geom_buffer(1) names the two
// arguments it needs, although 1 is no geometry either and geom_buffer(1, 10) fails for that
// reason. With the right count, point and distance check that their values are numeric, and point
// says which coordinate is wrong.
TEST(SpatialFunctions, CheckArityFirst) {
  // distance accepts two or four arguments, so three is the count that falls between its forms.
  // geom_convex_hull has a lower limit only, so its case passes no argument.
  const std::vector<Case> cases{
      {"point", "RETURN point(1, null / 0) AS v", "error: point(): lon must be numeric"},
      {"point lat", "RETURN point(null, 1) AS v", "error: point(): lat must be numeric"},
      {"point arity", "RETURN point(1) AS v", "error: point() requires 2 arguments: lat, lon"},
      {"distance", "RETURN distance(1, 2, 3) AS v",
       "error: distance() requires 2 (Point, Point) or 4 (lat1, lon1, lat2, lon2) arguments"},
      {"distance numbers", "RETURN distance(0, 0, 'x', 1) AS v",
       "error: distance(): args must be numeric"},
      {"contains", "RETURN contains(1) AS v", "error: contains() requires 2 arguments"},
      {"intersects", "RETURN intersects(1, 2, 3) AS v", "error: intersects() requires 2 arguments"},
      {"centroid", "RETURN centroid() AS v", "error: centroid() requires 1 argument"},
      {"area", "RETURN area(1, 2) AS v", "error: area() requires 1 argument"},
      {"perimeter", "RETURN perimeter() AS v", "error: perimeter() requires 1 argument"},
      {"latitude", "RETURN latitude() AS v", "error: latitude() requires 1 argument"},
      {"longitude", "RETURN longitude(1, 2) AS v", "error: longitude() requires 1 argument"},
      {"buffer", "RETURN geom_buffer(1) AS v",
       "error: geom_buffer() requires 2 arguments: (geom, meters)"},
      {"length", "RETURN geom_length() AS v", "error: geom_length() requires 1 argument"},
      {"validity", "RETURN geom_is_valid(1, 2) AS v", "error: geom_is_valid() requires 1 argument"},
      {"hull", "RETURN geom_convex_hull() AS v",
       "error: geom_convex_hull() requires at least 1 argument"},
      {"union", "RETURN geom_union(1) AS v", "error: geom_union() requires 2 arguments: (g1, g2)"},
      {"intersection", "RETURN geom_intersection(1) AS v",
       "error: geom_intersection() requires 2 arguments: (g1, g2)"},
      {"difference", "RETURN geom_difference(1, 2, 3) AS v",
       "error: geom_difference() requires 2 arguments: (g1, g2)"},
  };
  // The directory must outlive the graph, so it comes first. No case reads a node, which makes the
  // in-memory backend sufficient.
  fixtures::FixtureDir dir;
  const auto graph = spatial_test::places_graph(scan_test::Backend::Memory, dir);
  for (const Case& c : cases) {
    // Labels a failure with the case name, which is shorter than the query and tells apart the
    // cases that test the same function.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(*graph, c.query), c.expected);
  }
}

// The node "nothing" exists but has no spatial data. centroid gives NULL for it and contains gives
// false, but intersects and geom_length must fail, each with its own message.
TEST(SpatialFunctions, IntersectsNamesTheWaysToStoreSpatialData) {
  // Pins the length of the message. The comparisons with kUnresolved are built from the same
  // constant and would still pass if its text were cut short, so a deliberate rewording has to
  // update this number.
  EXPECT_EQ(kUnresolvedSpatialArgument.size(), 301u);
  fixtures::FixtureDir dir;
  const auto graph = spatial_test::places_graph(scan_test::Backend::Memory, dir);
  // The point argument is valid, so the error can only come from the node.
  EXPECT_EQ(run(*graph, one("nothing", "intersects(n, point(1, 1))")), kUnresolved);
  EXPECT_EQ(run(*graph, one("nothing", "geom_length(n)")),
            "error: expected a WKT string, Point, or spatial node/property");
}

}  // namespace
}  // namespace spatial_tests
}  // namespace tarnel::engine::cypher
