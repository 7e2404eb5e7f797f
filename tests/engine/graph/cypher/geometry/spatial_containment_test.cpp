/*
 * Checks which points and geometries count as contained in rects, polygons and multipolygons,
 * using tables of named cases over a few small shape builders. Each point case goes through both
 * the coordinate call and the geometry call, so the two must give the same answer. The second
 * table pairs kinds of geometry, and some pairs are expected to be false even when one shape lies
 * inside the other. The last test repeats one query from four threads.
 */
#include "engine/graph/cypher/geometry/spatial_containment.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tarnel::engine::cypher {
namespace spatial_containment_tests {
namespace {

// With x0 < x1 and y0 < y1 the corners run counter-clockwise, and the first is repeated so that
// the ring is closed.
GeoRing square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// A rect is a kind of its own, not a polygon: inside the rect 0..10, a polygon 1..2 is contained
// but a rect 1..2 is not.
Geometry rect(double x0, double y0, double x1, double y1) {
  return Geometry{GeoRect{{x0, y0}, {x1, y1}}};
}

// The square 0..10 with the hole 4..6.
GeoPolygon holed() { return GeoPolygon{square(0, 0, 10, 10), {square(4, 4, 6, 6)}}; }

TEST(SpatialContainsPoint, TestsBoundsRingsAndHoles) {
  struct Case {
    const char* name;
    Geometry container;
    GeoPoint point;
    bool expected;
  };
  // Only strictly interior points count, so x = 0 on the rect's edge and x = 4 on the hole's ring
  // are both false. The triangle and the line string are refused by kind: 1 1 is inside that
  // triangle and 5 5 is on that line.
  const std::vector<Case> cases{
      {"inside a rect", rect(0, 0, 10, 10), {5, 5}, true},
      {"on a rect's edge", rect(0, 0, 10, 10), {0, 5}, false},
      {"on a rect's corner", rect(0, 0, 10, 10), {10, 10}, false},
      {"inside a polygon", Geometry{holed()}, {2, 2}, true},
      {"on the exterior ring", Geometry{holed()}, {10, 3}, false},
      {"outside", Geometry{holed()}, {11, 3}, false},
      {"inside a hole", Geometry{holed()}, {5, 5}, false},
      {"on a hole's ring", Geometry{holed()}, {4, 5}, false},
      {"empty exterior", Geometry{GeoPolygon{{}, {}}}, {0, 0}, false},
      {"second member of a multipolygon",
       Geometry{GeoMultiPolygon{
           {GeoPolygon{square(0, 0, 1, 1), {}}, GeoPolygon{square(5, 5, 7, 7), {}}}}},
       {6, 6},
       true},
      {"no member", Geometry{GeoMultiPolygon{{GeoPolygon{square(0, 0, 1, 1), {}}}}}, {6, 6}, false},
      {"a triangle is no container",
       Geometry{GeoTriangle{{0, 0}, {10, 0}, {0, 10}}},
       {1, 1},
       false},
      {"a line string is no container", Geometry{GeoLineString{{{0, 0}, {10, 10}}}}, {5, 5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(spatial_contains_point(c.container, c.point.x, c.point.y), c.expected);
    EXPECT_EQ(spatial_contains_geometry(c.container, Geometry{c.point}), c.expected);
  }
}

TEST(SpatialContainsGeometry, FollowsTheRelateMatrix) {
  struct Case {
    const char* name;
    Geometry container;
    Geometry other;
    bool expected;
  };
  const Geometry multi{
      GeoMultiPolygon{{GeoPolygon{square(0, 0, 4, 4), {}}, GeoPolygon{square(6, 6, 10, 10), {}}}}};
  // Containment allows shared boundaries but needs the interiors to meet: an equal polygon is
  // contained, while a line lying only on the boundary is not. The line from 1 5 to 9 5 leaves the
  // holed polygon between x = 4 and x = 6. A multipolygon inside a polygon is expected to be
  // false, yet inside another multipolygon it can be true.
  const std::vector<Case> cases{
      {"rect contains a polygon", rect(0, 0, 10, 10), Geometry{GeoPolygon{square(1, 1, 2, 2), {}}},
       true},
      {"rect against a polygon crossing it", rect(0, 0, 10, 10),
       Geometry{GeoPolygon{square(5, 5, 12, 12), {}}}, false},
      {"rect against a line string", rect(0, 0, 10, 10), Geometry{GeoLineString{{{1, 1}, {2, 2}}}},
       false},
      {"rect against a rect", rect(0, 0, 10, 10), rect(1, 1, 2, 2), false},
      {"rect against a multipolygon", rect(0, 0, 10, 10),
       Geometry{GeoMultiPolygon{{GeoPolygon{square(1, 1, 2, 2), {}}}}}, false},
      {"polygon contains a line", Geometry{holed()}, Geometry{GeoLineString{{{1, 1}, {3, 1}}}},
       true},
      {"a line along the boundary only", Geometry{holed()},
       Geometry{GeoLineString{{{0, 0}, {10, 0}}}}, false},
      {"a line across the hole", Geometry{holed()}, Geometry{GeoLineString{{{1, 5}, {9, 5}}}},
       false},
      {"an equal polygon", Geometry{GeoPolygon{square(0, 0, 10, 10), {}}},
       Geometry{GeoPolygon{square(0, 0, 10, 10), {}}}, true},
      {"a polygon over the hole", Geometry{holed()}, Geometry{GeoPolygon{square(3, 3, 7, 7), {}}},
       false},
      {"polygon against a multipolygon", Geometry{GeoPolygon{square(0, 0, 10, 10), {}}},
       Geometry{GeoMultiPolygon{{GeoPolygon{square(1, 1, 2, 2), {}}}}}, false},
      {"multipolygon contains a polygon in one member", multi,
       Geometry{GeoPolygon{square(7, 7, 8, 8), {}}}, true},
      {"multipolygon against a polygon between members", multi,
       Geometry{GeoPolygon{square(3, 3, 7, 7), {}}}, false},
      {"multipolygon contains a multipolygon", multi,
       Geometry{GeoMultiPolygon{
           {GeoPolygon{square(1, 1, 2, 2), {}}, GeoPolygon{square(7, 7, 8, 8), {}}}}},
       true},
      {"multipolygon contains a line", multi, Geometry{GeoLineString{{{1, 1}, {3, 3}}}}, true},
      {"multipolygon against a rect", multi, rect(1, 1, 2, 2), false},
      {"a line string contains nothing", Geometry{GeoLineString{{{0, 0}, {10, 10}}}},
       Geometry{GeoLineString{{{1, 1}, {2, 2}}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(spatial_contains_geometry(c.container, c.other), c.expected);
  }
}

TEST(SpatialContainsGeometry, RunsOnManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  // Sized before any thread starts, so the vector never reallocates, and each thread writes only
  // its own element without a lock.
  std::vector<int> hits(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &hits] {
      for (int i = 0; i < 200; ++i) {
        // The container is built anew on each pass, so the threads share no geometry. The point 2
        // 2 is inside 0..10 and outside the hole 4..6, so each pass adds one.
        hits[t] += spatial_contains_point(Geometry{holed()}, 2, 2) ? 1 : 0;
      }
    });
  }
  // Joining must come before hits is read, and destroying a thread that is still joinable would
  // end the process.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(hits, (std::vector<int>{200, 200, 200, 200}));
}

}  // namespace
}  // namespace spatial_containment_tests
}  // namespace tarnel::engine::cypher
