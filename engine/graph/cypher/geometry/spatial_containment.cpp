/*
 * Answers containment with plain comparisons for a point in a Rect and with GEOS for the rest.
 * Point tests go through ring_position one ring at a time and combine the answers for the exterior
 * and the holes; tests of lines and polygons convert both sides and match a single DE-9IM pattern.
 * The two differ at the edge: a point on the container's boundary is not contained, while a
 * polygon that shares part of that boundary can be. In the pattern tests a side that cannot be
 * converted gives false.
 */
#include "engine/graph/cypher/geometry/spatial_containment.h"

#include <memory>
#include <string_view>

#include "engine/graph/cypher/geometry/geometry_bounds.h"
#include "engine/graph/cypher/geometry/geos_convert.h"

namespace tarnel::engine::cypher {
namespace {

using GeomPtr = GeosGeometryPtr;

GeomPtr own(GEOSContextHandle_t h, GEOSGeometry* g) { return geos_own(h, g); }

GEOSContextHandle_t context() { return geos_context(); }

GeomPtr line_string(GEOSContextHandle_t h, const std::vector<GeoPoint>& points) {
  return geos_line_string(h, points);
}

GeomPtr polygon(GEOSContextHandle_t h, const GeoPolygon& p) { return geos_polygon(h, p); }

GeomPtr multi_polygon(GEOSContextHandle_t h, const GeoMultiPolygon& multi) {
  return geos_multi_polygon(h, multi.polygons);
}

bool relate_pattern(GEOSContextHandle_t h, const GeomPtr& a, const GeomPtr& b,
                    const char* pattern) {
  if (!a || !b) return false;
  // GEOS returns 2 on an exception, so comparing with 1 keeps an error from reading as true.
  return GEOSRelatePattern_r(h, a.get(), b.get(), pattern) == 1;
}

enum class RingPosition { Inside, Boundary, Outside };

RingPosition ring_position(const GeoRing& ring, double x, double y) {
  if (ring.empty()) return RingPosition::Outside;
  GEOSContextHandle_t h = context();
  if (h == nullptr) return RingPosition::Outside;
  const GeomPtr point = own(h, GEOSGeom_createPointFromXY_r(h, x, y));
  if (!point) return RingPosition::Outside;
  // The ring is tested as a polygon without holes, so its inside counts even when it is a hole of
  // the caller's polygon.
  const GeomPtr area = polygon(h, GeoPolygon{ring, {}});
  if (!area) {
    // A degenerate ring encloses nothing; a point on its segments is on its boundary.
    const GeomPtr line = line_string(h, closed_ring(ring));
    if (line && GEOSIntersects_r(h, point.get(), line.get()) == 1) return RingPosition::Boundary;
    return RingPosition::Outside;
  }
  // For the square 0..2, the point (1 1) gives 0FFFFF212, (0 1) gives F0FFFF212 and (3 1) gives
  // FF0FFF212. The first two characters, the point against the area's interior and boundary,
  // therefore decide.
  char* matrix = GEOSRelate_r(h, point.get(), area.get());
  if (matrix == nullptr) return RingPosition::Outside;
  const std::string_view m(matrix);
  RingPosition position = RingPosition::Outside;
  if (m.size() >= 2 && m[0] != 'F') {
    position = RingPosition::Inside;
  } else if (m.size() >= 2 && m[1] != 'F') {
    position = RingPosition::Boundary;
  }
  // GEOS leaves the string to the caller, and m points into it, so it is freed only after the last
  // use of m.
  GEOSFree_r(h, matrix);
  return position;
}

}  // namespace

bool spatial_polygon_contains_point(const GeoPolygon& polygon, double x, double y) {
  if (polygon.exterior.empty()) return false;
  if (ring_position(polygon.exterior, x, y) != RingPosition::Inside) return false;
  // Touching a hole's edge rejects the point as well. With exterior 0..4 and hole 1..3, (1 2) is
  // rejected and (0.5 2) is accepted.
  for (const GeoRing& hole : polygon.interiors) {
    if (ring_position(hole, x, y) != RingPosition::Outside) return false;
  }
  return true;
}

namespace {

bool rect_contains_point(const GeoRect& r, double x, double y) {
  // A rectangle of zero width or height contains no point, because the bounds are strict on each
  // side.
  return r.min.x < x && x < r.max.x && r.min.y < y && y < r.max.y;
}

// The kinds left over give a null handle, which relate_pattern answers with false.
GeomPtr contained_geometry(GEOSContextHandle_t h, const Geometry& other) {
  if (const auto* l = std::get_if<GeoLineString>(&other.kind)) return line_string(h, l->points);
  if (const auto* p = std::get_if<GeoPolygon>(&other.kind)) return polygon(h, *p);
  if (const auto* m = std::get_if<GeoMultiPolygon>(&other.kind)) return multi_polygon(h, *m);
  return own(h, nullptr);
}

// The interiors must meet, and neither the interior nor the boundary of the second geometry may
// reach the exterior of the first. A line that runs only along the container's edge fails the
// first condition.
constexpr char kContainsPattern[] = "T*****FF*";
// States the same relation with the operands swapped, so the F cells move to positions 2 and 5,
// counted from 0.
constexpr char kWithinPattern[] = "T*F**F***";

}  // namespace

bool spatial_contains_point(const Geometry& container, double x, double y) {
  if (const auto* r = std::get_if<GeoRect>(&container.kind)) return rect_contains_point(*r, x, y);
  if (const auto* p = std::get_if<GeoPolygon>(&container.kind)) {
    return spatial_polygon_contains_point(*p, x, y);
  }
  if (const auto* m = std::get_if<GeoMultiPolygon>(&container.kind)) {
    for (const GeoPolygon& member : m->polygons) {
      if (spatial_polygon_contains_point(member, x, y)) return true;
    }
  }
  return false;
}

bool spatial_contains_geometry(const Geometry& container, const Geometry& other) {
  if (const auto* point = std::get_if<GeoPoint>(&other.kind)) {
    return spatial_contains_point(container, point->x, point->y);
  }
  GEOSContextHandle_t h = context();
  if (h == nullptr) return false;
  if (const auto* r = std::get_if<GeoRect>(&container.kind)) {
    const auto* p = std::get_if<GeoPolygon>(&other.kind);
    if (p == nullptr) return false;
    return relate_pattern(h, polygon(h, rect_polygon(*r)), polygon(h, *p), kContainsPattern);
  }
  if (const auto* p = std::get_if<GeoPolygon>(&container.kind)) {
    if (!std::holds_alternative<GeoLineString>(other.kind) &&
        !std::holds_alternative<GeoPolygon>(other.kind)) {
      return false;
    }
    return relate_pattern(h, polygon(h, *p), contained_geometry(h, other), kContainsPattern);
  }
  if (const auto* m = std::get_if<GeoMultiPolygon>(&container.kind)) {
    if (!std::holds_alternative<GeoLineString>(other.kind) &&
        !std::holds_alternative<GeoPolygon>(other.kind) &&
        !std::holds_alternative<GeoMultiPolygon>(other.kind)) {
      return false;
    }
    // The contained geometry comes first here to suit kWithinPattern; swapping the arguments would
    // ask the opposite question.
    return relate_pattern(h, contained_geometry(h, other), multi_polygon(h, *m), kWithinPattern);
  }
  return false;
}

}  // namespace tarnel::engine::cypher
