/*
 * Answers questions of distance, contact, area and length by deciding in the plane and measuring
 * on the ellipsoid: nearness and intersection are settled in degree space, and the numbers
 * returned come from the geodesic functions. For intersection, perimeter and length a geometry is
 * first flattened into points, lines and polygons. The intersection test pairs these parts and
 * lets GEOS settle the line and polygon pairs whose bounding rectangles overlap. Both distance
 * functions first look for containment or contact, and only then turn to a closest point or to
 * centroids.
 */
#include "engine/graph/cypher/geometry/geometry_measures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include "engine/graph/cypher/geometry/geodesic.h"
#include "engine/graph/cypher/geometry/geometry_bounds.h"
#include "engine/graph/cypher/geometry/geometry_centroid.h"
#include "engine/graph/cypher/geometry/geos_convert.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::string_view kUnsupportedDistance = "Unsupported geometry for distance";
constexpr std::string_view kNoClosestPoint = "Cannot determine closest point";
constexpr std::string_view kAreaKind = "area() requires a polygon geometry";
constexpr std::string_view kPerimeterKind = "perimeter() requires a polygon or line geometry";

// The simple parts of a geometry: points, line strings and polygons, members flattened.
struct Parts {
  std::vector<GeoPoint> points;
  std::vector<std::vector<GeoPoint>> lines;
  std::vector<GeoPolygon> polygons;

  void add(const Geometry& g) {
    std::visit([this](const auto& kind) { add_kind(kind); }, g.kind);
  }
  void add_kind(const GeoPoint& p) { points.push_back(p); }
  void add_kind(const GeoLine& l) { lines.push_back({l.start, l.end}); }
  void add_kind(const GeoLineString& l) { lines.push_back(l.points); }
  void add_kind(const GeoPolygon& p) { polygons.push_back(p); }
  void add_kind(const GeoMultiPoint& m) {
    points.insert(points.end(), m.points.begin(), m.points.end());
  }
  void add_kind(const GeoMultiLineString& m) {
    for (const GeoLineString& l : m.lines) lines.push_back(l.points);
  }
  void add_kind(const GeoMultiPolygon& m) {
    polygons.insert(polygons.end(), m.polygons.begin(), m.polygons.end());
  }
  void add_kind(const GeoGeometryCollection& c) {
    for (const Geometry& member : c.members) add(member);
  }
  // Rectangles and triangles become closed polygons here, so the pair tests below need no cases
  // for them.
  void add_kind(const GeoRect& r) { polygons.push_back(rect_polygon(r)); }
  void add_kind(const GeoTriangle& t) { polygons.push_back(triangle_polygon(t)); }
};

std::optional<GeoRect> points_rect(const std::vector<GeoPoint>& points) {
  // Wrapping the list as a line string reuses the general bounds code; an empty list gives none.
  return bounding_rect(Geometry{GeoLineString{points}});
}

bool rects_overlap(const std::optional<GeoRect>& a, const std::optional<GeoRect>& b) {
  // A part without coordinates has no rectangle and so overlaps nothing, which keeps empty parts
  // away from GEOS.
  return a && b && !rects_disjoint(*a, *b);
}

// The library's intersects of two converted parts; false when either does not convert.
bool geos_intersects(const GeosGeometryPtr& a, const GeosGeometryPtr& b) {
  GEOSContextHandle_t h = geos_context();
  if (h == nullptr || !a || !b) return false;
  // The predicate answers 1 for true, 0 for false and 2 for an exception, so comparing with 1
  // makes a failed test count as no intersection.
  return GEOSIntersects_r(h, a.get(), b.get()) == 1;
}

GeosGeometryPtr geos_point(const GeoPoint& p) {
  GEOSContextHandle_t h = geos_context();
  // Without a context the library is not called, and the null result makes geos_intersects answer
  // false.
  return geos_own(h, h == nullptr ? nullptr : GEOSGeom_createPointFromXY_r(h, p.x, p.y));
}

// A line part as the library's geometry: a point for a single coordinate.
GeosGeometryPtr geos_line(const std::vector<GeoPoint>& line) {
  // GEOS refuses a line string of exactly one coordinate, so such a part is tested as a point.
  if (line.size() == 1) return geos_point(line.front());
  GEOSContextHandle_t h = geos_context();
  return geos_line_string(h, line);
}

bool point_on_line(const GeoPoint& p, const std::vector<GeoPoint>& line) {
  // The empty check has to come first: an empty line has no rectangle, and dereferencing the
  // missing value would be undefined.
  if (line.empty() || rect_excludes_point(*points_rect(line), p.x, p.y)) return false;
  return geos_intersects(geos_point(p), geos_line(line));
}

bool lines_meet(const std::vector<GeoPoint>& a, const std::vector<GeoPoint>& b) {
  if (!rects_overlap(points_rect(a), points_rect(b))) return false;
  return geos_intersects(geos_line(a), geos_line(b));
}

bool line_meets_polygon(const std::vector<GeoPoint>& line, const GeoPolygon& polygon) {
  // Only the exterior ring is compared, as holes cannot widen the polygon. A line lying wholly in
  // a hole passes this check and is settled by the exact test.
  if (!rects_overlap(points_rect(line), points_rect(polygon.exterior))) return false;
  GEOSContextHandle_t h = geos_context();
  if (h == nullptr) return false;
  return geos_intersects(geos_line(line), geos_polygon(h, polygon));
}

bool polygons_meet(const GeoPolygon& a, const GeoPolygon& b) {
  if (!rects_overlap(points_rect(a.exterior), points_rect(b.exterior))) return false;
  GEOSContextHandle_t h = geos_context();
  if (h == nullptr) return false;
  return geos_intersects(geos_polygon(h, a), geos_polygon(h, b));
}

// Tries each pairing of part kinds and stops at the first hit. Mixed pairs use the same helpers
// from both sides, so swapping a and b does not change which rule applies.
bool parts_intersect(const Parts& a, const Parts& b) {
  for (const GeoPoint& p : a.points) {
    for (const GeoPoint& q : b.points) {
      // Exact equality with no tolerance: points that differ in the last bit do not meet.
      if (p.x == q.x && p.y == q.y) return true;
    }
    for (const auto& line : b.lines) {
      if (point_on_line(p, line)) return true;
    }
    for (const GeoPolygon& polygon : b.polygons) {
      // Points against polygons use the containment predicate and not the closed GEOS test, so
      // their border rule differs from that of a line touching a polygon.
      if (spatial_polygon_contains_point(polygon, p.x, p.y)) return true;
    }
  }
  for (const auto& line : a.lines) {
    for (const GeoPoint& q : b.points) {
      if (point_on_line(q, line)) return true;
    }
    for (const auto& other : b.lines) {
      if (lines_meet(line, other)) return true;
    }
    for (const GeoPolygon& polygon : b.polygons) {
      if (line_meets_polygon(line, polygon)) return true;
    }
  }
  for (const GeoPolygon& polygon : a.polygons) {
    for (const GeoPoint& q : b.points) {
      if (spatial_polygon_contains_point(polygon, q.x, q.y)) return true;
    }
    for (const auto& line : b.lines) {
      if (line_meets_polygon(line, polygon)) return true;
    }
    for (const GeoPolygon& other : b.polygons) {
      if (polygons_meet(polygon, other)) return true;
    }
  }
  return false;
}

// The point of the segments closest to p in the plane, with its squared distance.
struct Closest {
  // Stays empty when no coordinate was offered, which the caller reports as having no closest
  // point.
  std::optional<GeoPoint> point;
  double distance2 = std::numeric_limits<double>::infinity();

  void offer(const GeoPoint& c, const GeoPoint& p) {
    const double d2 = (c.x - p.x) * (c.x - p.x) + (c.y - p.y) * (c.y - p.y);
    // The first candidate is taken whatever its distance; after that the strict comparison keeps
    // the earlier one on a tie.
    if (!point || d2 < distance2) {
      point = c;
      distance2 = d2;
    }
  }
  void line(const std::vector<GeoPoint>& points, const GeoPoint& p) {
    // A single coordinate forms no segment, so the loop below would skip it.
    if (points.size() == 1) offer(points.front(), p);
    for (std::size_t i = 1; i < points.size(); ++i) {
      const GeoPoint& a = points[i - 1];
      const GeoPoint& b = points[i];
      const double dx = b.x - a.x;
      const double dy = b.y - a.y;
      const double length2 = dx * dx + dy * dy;
      // The position of p's projection along the segment, 0 at a and 1 at b. With a (0, 0), b (4,
      // 0) and p (1, 3), t is 4 / 16 = 0.25 and the candidate is (1, 0); for p (6, 3) t is 1.5 and
      // is clamped to b. A zero-length segment uses a, avoiding a division by zero.
      double t = length2 == 0.0 ? 0.0 : ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2;
      t = std::clamp(t, 0.0, 1.0);
      offer(GeoPoint{a.x + t * dx, a.y + t * dy}, p);
    }
  }
  void polygon(const GeoPolygon& polygon, const GeoPoint& p) {
    line(polygon.exterior, p);
    // Hole rings count as well, since a point inside a hole is outside the polygon and may be
    // nearest to the hole's edge.
    for (const GeoRing& hole : polygon.interiors) line(hole, p);
  }
};

Result<Closest, std::string> closest_point(const Geometry& g, const GeoPoint& p) {
  Closest closest;
  if (const auto* point = std::get_if<GeoPoint>(&g.kind)) {
    closest.offer(*point, p);
  } else if (const auto* line = std::get_if<GeoLineString>(&g.kind)) {
    closest.line(line->points, p);
  } else if (const auto* segment = std::get_if<GeoLine>(&g.kind)) {
    closest.line({segment->start, segment->end}, p);
  } else if (const auto* polygon = std::get_if<GeoPolygon>(&g.kind)) {
    closest.polygon(*polygon, p);
  } else if (const auto* multi = std::get_if<GeoMultiPolygon>(&g.kind)) {
    // Members offer into the same Closest, so the nearest over all polygons wins.
    for (const GeoPolygon& member : multi->polygons) closest.polygon(member, p);
  } else if (const auto* rect = std::get_if<GeoRect>(&g.kind)) {
    closest.polygon(rect_polygon(*rect), p);
  } else if (const auto* t = std::get_if<GeoTriangle>(&g.kind)) {
    closest.polygon(triangle_polygon(*t), p);
  } else {
    return std::unexpected(std::string(kUnsupportedDistance));
  }
  return closest;
}

double polygon_area(const GeoPolygon& p) {
  double area = geodesic_ring_area(p.exterior);
  // Ring areas are never negative, so holes are subtracted whichever way they run: a shell of 10
  // with a hole of 3 gives 7.
  for (const GeoRing& hole : p.interiors) area -= geodesic_ring_area(hole);
  return area;
}

double polygon_length(const GeoPolygon& p) {
  // No closing edge is added, so the boundary is complete only when the ring repeats its first
  // coordinate at the end.
  double length = geodesic_line_length(p.exterior);
  for (const GeoRing& hole : p.interiors) length += geodesic_line_length(hole);
  return length;
}

}  // namespace

Result<double, std::string> distance_geometry_point(const Geometry& geometry, Point point) {
  // Has to precede the search, which looks only at rings and would give an interior point its
  // distance to the border. A kind without a closest point can also still answer 0 here.
  if (spatial_contains_point(geometry, point.lon, point.lat)) return 0.0;
  TARNEL_TRY(const Closest closest, closest_point(geometry, GeoPoint{point.lon, point.lat}));
  // The kind was supported but held no coordinates, such as an empty line string.
  if (!closest.point) return std::unexpected(std::string(kNoClosestPoint));
  return geodesic_distance(point.lat, point.lon, closest.point->y, closest.point->x);
}

Result<double, std::string> distance_geometry_geometry(const Geometry& a, const Geometry& b) {
  // Centroids are computed only after this fails, so a collection gives 0 when it meets the other
  // geometry and the centroid error otherwise. Two squares spanning x 0..2 and 3..5 are measured
  // from x = 1 to x = 4, not across the gap.
  if (geometries_intersect(a, b)) return 0.0;
  TARNEL_TRY(const Point ca, geometry_centroid(a));
  TARNEL_TRY(const Point cb, geometry_centroid(b));
  return geodesic_distance(ca.lat, ca.lon, cb.lat, cb.lon);
}

bool geometries_intersect(const Geometry& a, const Geometry& b) {
  Parts pa;
  pa.add(a);
  Parts pb;
  pb.add(b);
  return parts_intersect(pa, pb);
}

Result<double, std::string> geodesic_area(const Geometry& geometry) {
  if (const auto* p = std::get_if<GeoPolygon>(&geometry.kind)) return polygon_area(*p);
  if (const auto* m = std::get_if<GeoMultiPolygon>(&geometry.kind)) {
    double total = 0.0;
    for (const GeoPolygon& p : m->polygons) total += polygon_area(p);
    return total;
  }
  if (const auto* r = std::get_if<GeoRect>(&geometry.kind)) return polygon_area(rect_polygon(*r));
  if (const auto* t = std::get_if<GeoTriangle>(&geometry.kind)) {
    return polygon_area(triangle_polygon(*t));
  }
  return std::unexpected(std::string(kAreaKind));
}

Result<double, std::string> geodesic_perimeter(const Geometry& geometry) {
  // Looks at the outer kind before flattening; otherwise points would sum to 0 and a collection
  // would add up its members' outlines instead of giving an error.
  if (std::holds_alternative<GeoPoint>(geometry.kind) ||
      std::holds_alternative<GeoMultiPoint>(geometry.kind) ||
      std::holds_alternative<GeoGeometryCollection>(geometry.kind)) {
    return std::unexpected(std::string(kPerimeterKind));
  }
  Parts parts;
  parts.add(geometry);
  double total = 0.0;
  for (const auto& line : parts.lines) total += geodesic_line_length(line);
  for (const GeoPolygon& p : parts.polygons) total += geodesic_line_length(p.exterior);
  return total;
}

double geodesic_length(const Geometry& geometry) {
  // Points need no such check, as they leave both lists below empty and the total at 0.
  if (std::holds_alternative<GeoGeometryCollection>(geometry.kind)) return 0.0;
  Parts parts;
  parts.add(geometry);
  double total = 0.0;
  for (const auto& line : parts.lines) total += geodesic_line_length(line);
  // Includes the hole rings, which the perimeter leaves out.
  for (const GeoPolygon& p : parts.polygons) total += polygon_length(p);
  return total;
}

}  // namespace tarnel::engine::cypher
