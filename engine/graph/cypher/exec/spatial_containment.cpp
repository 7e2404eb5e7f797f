/*
 * Decides whether one geometry contains another. A point in a rectangle is settled by comparing
 * coordinates; the other supported pairs are converted to GEOS geometries and judged by their
 * relate matrix. Builders that can fail return null, and the tests on top of them answer false for
 * it. The raw-pointer builders hand ownership to their caller, which either passes it on to a
 * larger geometry or wraps it with `own`. A point on a boundary is not contained, whereas a line
 * or polygon may touch the container's boundary as long as the interiors meet.
 */
#include "engine/graph/cypher/exec/spatial_containment.h"

#include <memory>
#include <string_view>

#include "engine/graph/cypher/exec/geos_context.h"

namespace tarnel::engine::cypher {
namespace {

using GeomPtr = GeosGeometryPtr;

GeomPtr own(GEOSContextHandle_t h, GEOSGeometry* g) { return geos_own(h, g); }

GEOSContextHandle_t context() { return geos_context(); }

// The caller owns the returned sequence. When a coordinate cannot be written, the half-filled
// sequence is destroyed here and null is returned.
GEOSCoordSequence* sequence(GEOSContextHandle_t h, const std::vector<GeoPoint>& points) {
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(points.size()), 2);
  if (seq == nullptr) return nullptr;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), points[i].x, points[i].y) == 0) {
      GEOSCoordSeq_destroy_r(h, seq);
      return nullptr;
    }
  }
  return seq;
}

bool same_point(const GeoPoint& a, const GeoPoint& b) { return a.x == b.x && a.y == b.y; }

// The ring closed when its last point does not repeat the first.
std::vector<GeoPoint> closed(const GeoRing& ring) {
  std::vector<GeoPoint> points = ring;
  if (!points.empty() && !same_point(points.front(), points.back())) {
    points.push_back(points.front());
  }
  return points;
}

// A linear ring (null for an empty or degenerate ring, or one the library refuses).
GEOSGeometry* linear_ring(GEOSContextHandle_t h, const GeoRing& ring) {
  const std::vector<GeoPoint> points = closed(ring);
  // A ring needs four points including the closing one. Three distinct corners become four points
  // once closed and pass; two distinct points become three and give null.
  if (points.size() < 4) return nullptr;
  GEOSCoordSequence* seq = sequence(h, points);
  // The ring takes over the sequence, so it is not destroyed here.
  return seq == nullptr ? nullptr : GEOSGeom_createLinearRing_r(h, seq);
}

GeomPtr line_string(GEOSContextHandle_t h, const std::vector<GeoPoint>& points) {
  if (points.size() < 2) return own(h, nullptr);
  GEOSCoordSequence* seq = sequence(h, points);
  return own(h, seq == nullptr ? nullptr : GEOSGeom_createLineString_r(h, seq));
}

// Returns a raw pointer because `multi_polygon` hands its members on to a collection that takes
// ownership of them. One hole that cannot be built makes the whole polygon null, rather than
// leaving a polygon without that hole.
GEOSGeometry* polygon_raw(GEOSContextHandle_t h, const GeoPolygon& polygon) {
  GEOSGeometry* shell = linear_ring(h, polygon.exterior);
  if (shell == nullptr) return nullptr;
  std::vector<GEOSGeometry*> holes;
  for (const GeoRing& ring : polygon.interiors) {
    GEOSGeometry* hole = linear_ring(h, ring);
    if (hole == nullptr) {
      // The shell and the holes built so far still belong to this function, so they must be
      // destroyed before returning.
      for (GEOSGeometry* g : holes) GEOSGeom_destroy_r(h, g);
      GEOSGeom_destroy_r(h, shell);
      return nullptr;
    }
    holes.push_back(hole);
  }
  // The polygon takes over the shell and the hole geometries, but not the array of pointers, which
  // the vector frees itself.
  return GEOSGeom_createPolygon_r(h, shell, holes.empty() ? nullptr : holes.data(),
                                  static_cast<unsigned>(holes.size()));
}

GeomPtr polygon(GEOSContextHandle_t h, const GeoPolygon& p) { return own(h, polygon_raw(h, p)); }

GeomPtr multi_polygon(GEOSContextHandle_t h, const GeoMultiPolygon& multi) {
  std::vector<GEOSGeometry*> members;
  for (const GeoPolygon& p : multi.polygons) {
    GEOSGeometry* g = polygon_raw(h, p);
    if (g == nullptr) {
      // As with holes, one member that cannot be built fails the whole geometry, and the members
      // already built are destroyed because no collection owns them yet.
      for (GEOSGeometry* m : members) GEOSGeom_destroy_r(h, m);
      return own(h, nullptr);
    }
    members.push_back(g);
  }
  return own(h, GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON,
                                            members.empty() ? nullptr : members.data(),
                                            static_cast<unsigned>(members.size())));
}

// The Rect as its closed five-point ring, without holes.
GeoPolygon rect_polygon(const GeoRect& r) {
  return GeoPolygon{{{r.min.x, r.min.y},
                     {r.max.x, r.min.y},
                     {r.max.x, r.max.y},
                     {r.min.x, r.max.y},
                     {r.min.x, r.min.y}},
                    {}};
}

bool relate_pattern(GEOSContextHandle_t h, const GeomPtr& a, const GeomPtr& b,
                    const char* pattern) {
  // A geometry that could not be built relates to nothing. The comparison with 1 below also turns
  // the library's error result, 2, into false.
  if (!a || !b) return false;
  return GEOSRelatePattern_r(h, a.get(), b.get(), pattern) == 1;
}

enum class RingPosition { Inside, Boundary, Outside };

// Places a point relative to the area enclosed by one ring, ignoring holes. Outside is also the
// answer when the context, the point or the matrix cannot be obtained.
RingPosition ring_position(const GeoRing& ring, double x, double y) {
  if (ring.empty()) return RingPosition::Outside;
  GEOSContextHandle_t h = context();
  if (h == nullptr) return RingPosition::Outside;
  const GeomPtr point = own(h, GEOSGeom_createPointFromXY_r(h, x, y));
  if (!point) return RingPosition::Outside;
  const GeomPtr area = polygon(h, GeoPolygon{ring, {}});
  if (!area) {
    // A degenerate ring encloses nothing; a point on its segments is on its boundary.
    const GeomPtr line = line_string(h, closed(ring));
    if (line && GEOSIntersects_r(h, point.get(), line.get()) == 1) return RingPosition::Boundary;
    return RingPosition::Outside;
  }
  // The first two matrix cells tell how the point meets the area's interior and its boundary. A
  // point inside gives "0FFFFF212", one on the boundary "F0FFFF212" and one outside "FF0FFF212",
  // so the first cell other than F decides.
  char* matrix = GEOSRelate_r(h, point.get(), area.get());
  if (matrix == nullptr) return RingPosition::Outside;
  const std::string_view m(matrix);
  RingPosition position = RingPosition::Outside;
  if (m.size() >= 2 && m[0] != 'F') {
    position = RingPosition::Inside;
  } else if (m.size() >= 2 && m[1] != 'F') {
    position = RingPosition::Boundary;
  }
  // The string view points into this library-allocated buffer, so the position has to be settled
  // before the buffer is freed.
  GEOSFree_r(h, matrix);
  return position;
}

// The point must be strictly inside the exterior and strictly outside each hole. With an exterior
// from 0 to 10 and a hole from 4 to 6 on both axes, (2, 2) is contained, while (5, 5) and (4, 5)
// are not, the latter because it lies on the hole's ring.
bool polygon_contains_point(const GeoPolygon& polygon, double x, double y) {
  if (polygon.exterior.empty()) return false;
  if (ring_position(polygon.exterior, x, y) != RingPosition::Inside) return false;
  for (const GeoRing& hole : polygon.interiors) {
    if (ring_position(hole, x, y) != RingPosition::Outside) return false;
  }
  return true;
}

// Strict comparisons keep the edges out: for a rectangle from (0, 0) to (10, 10), (0, 5) is not
// contained. A NaN coordinate gives false as well.
bool rect_contains_point(const GeoRect& r, double x, double y) {
  return r.min.x < x && x < r.max.x && r.min.y < y && y < r.max.y;
}

GeomPtr contained_geometry(GEOSContextHandle_t h, const Geometry& other) {
  if (const auto* l = std::get_if<GeoLineString>(&other.kind)) return line_string(h, l->points);
  if (const auto* p = std::get_if<GeoPolygon>(&other.kind)) return polygon(h, *p);
  if (const auto* m = std::get_if<GeoMultiPolygon>(&other.kind)) return multi_polygon(h, *m);
  return own(h, nullptr);
}

// Both patterns require the interiors to meet (the leading T) and forbid the contained geometry
// from reaching the container's exterior. They are transposes of each other: the first expects the
// container as first argument, the second as second argument. A line lying wholly on a polygon's
// boundary fails the leading T.
constexpr char kContainsPattern[] = "T*****FF*";
constexpr char kWithinPattern[] = "T*F**F***";

}  // namespace

bool spatial_contains_point(const Geometry& container, double x, double y) {
  if (const auto* r = std::get_if<GeoRect>(&container.kind)) return rect_contains_point(*r, x, y);
  if (const auto* p = std::get_if<GeoPolygon>(&container.kind)) {
    return polygon_contains_point(*p, x, y);
  }
  if (const auto* m = std::get_if<GeoMultiPolygon>(&container.kind)) {
    // Members are tested one by one, so a point on an edge shared by two members is inside neither
    // and is not contained.
    for (const GeoPolygon& member : m->polygons) {
      if (polygon_contains_point(member, x, y)) return true;
    }
  }
  return false;
}

bool spatial_contains_geometry(const Geometry& container, const Geometry& other) {
  // Points are handled before the context is fetched, so a point in a rectangle needs no GEOS at
  // all.
  if (const auto* point = std::get_if<GeoPoint>(&other.kind)) {
    return spatial_contains_point(container, point->x, point->y);
  }
  GEOSContextHandle_t h = context();
  if (h == nullptr) return false;
  if (const auto* r = std::get_if<GeoRect>(&container.kind)) {
    const auto* p = std::get_if<GeoPolygon>(&other.kind);
    // A rectangle accepts only polygons besides points; a line string or multipolygon gives false
    // even when it lies inside.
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
    // The arguments are swapped here, contained geometry first, which is why this branch uses the
    // within pattern.
    return relate_pattern(h, contained_geometry(h, other), multi_polygon(h, *m), kWithinPattern);
  }
  return false;
}

}  // namespace tarnel::engine::cypher
