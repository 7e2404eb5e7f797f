/*
 * Produces new geometries through GEOS: buffers, boolean combinations of polygons and convex
 * hulls, along with a validity test. Inputs are converted to library geometries, worked on with
 * the handle from geos_context(), and the result is converted back. Buffers and overlays are
 * reduced to their polygons, while a hull keeps whatever kind comes out. Buffer distances arrive
 * in metres but the library works in the coordinates' degrees, so they are first scaled by a
 * factor taken at the geometry's centroid.
 */
#include "engine/graph/cypher/geometry/geometry_operations.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <variant>

#include "engine/graph/cypher/geometry/geometry_bounds.h"
#include "engine/graph/cypher/geometry/geometry_centroid.h"
#include "engine/graph/cypher/geometry/geos_convert.h"

namespace tarnel::engine::cypher {
namespace {

constexpr double kMetresPerDegree = 111320.0;
// Segments per quarter circle in round caps and joins, so a buffered point becomes a ring of 32
// edges. A higher value follows the circle more closely but adds coordinates to each result.
constexpr int kQuadrantSegments = 8;
constexpr std::string_view kNegativeBuffer = "buffer(): negative distances are not supported";
constexpr std::string_view kBufferKind = "buffer(): unsupported geometry type";
constexpr std::string_view kNoHullPoints = "convex_hull(): no points to hull";
constexpr std::string_view kNoLibrary = "internal error: the geometry library could not start";

std::string text(std::string_view s) { return std::string(s); }

// The polygonal parts of a result, lower-dimensional parts and empty polygons dropped.
void collect_polygons(const Geometry& g, GeoMultiPolygon& out) {
  // Points and lines match no branch and vanish, such as the shared edge left when two polygons
  // that only touch are intersected.
  if (const auto* p = std::get_if<GeoPolygon>(&g.kind)) {
    if (!p->exterior.empty()) out.polygons.push_back(*p);
  } else if (const auto* m = std::get_if<GeoMultiPolygon>(&g.kind)) {
    for (const GeoPolygon& member : m->polygons) {
      if (!member.exterior.empty()) out.polygons.push_back(member);
    }
  } else if (const auto* c = std::get_if<GeoGeometryCollection>(&g.kind)) {
    for (const Geometry& member : c->members) collect_polygons(member, out);
  }
}

GeoMultiPolygon polygons_of(GEOSContextHandle_t h, const GeosGeometryPtr& g) {
  GeoMultiPolygon out;
  // A null geometry gives the same empty result as one without polygons, so a buffer that GEOS
  // could not build reaches the caller as no polygons and not as an error.
  if (g) collect_polygons(geometry_from_geos(h, g.get()), out);
  return out;
}

bool all_coincide(const std::vector<GeoPoint>& points) {
  return std::all_of(points.begin(), points.end(), [&](const GeoPoint& p) {
    return p.x == points.front().x && p.y == points.front().y;
  });
}

double metres_per_degree(const Geometry& geometry) {
  const auto centroid = geometry_centroid(geometry);
  // Without a centroid the full value is used, the same as the formula below gives at the equator.
  if (!centroid) return kMetresPerDegree;
  const double c = std::cos(centroid->lat * std::numbers::pi / 180.0);
  // Averages the north-south scale with the east-west scale, which shrinks by the cosine of the
  // latitude. At 60 degrees the cosine is 0.5, giving 0.5 * 111320 * 1.5 = 83490 metres per
  // degree, so 1000 metres become about 0.012 degrees. The floor keeps the east-west share from
  // reaching zero or below at the poles.
  return 0.5 * kMetresPerDegree * (1.0 + std::max(c, 1e-12));
}

GeosGeometryPtr buffered(GEOSContextHandle_t h, const GeosGeometryPtr& g, double degrees) {
  if (!g) return geos_own(h, nullptr);
  // The last argument is the mitre limit, which has no effect with round joins.
  return geos_own(h, GEOSBufferWithStyle_r(h, g.get(), degrees, kQuadrantSegments,
                                           GEOSBUF_CAP_ROUND, GEOSBUF_JOIN_ROUND, 5.0));
}

// Polygons without a ring the library can build are left out: they enclose nothing.
GeosGeometryPtr buildable_multi_polygon(GEOSContextHandle_t h,
                                        const std::vector<GeoPolygon>& polygons) {
  std::vector<GeoPolygon> kept;
  for (const GeoPolygon& p : polygons) {
    // A trial conversion whose result is discarded; the polygons that pass are converted again
    // together, so one unbuildable polygon does not spoil the whole set.
    if (geos_polygon(h, p)) kept.push_back(p);
  }
  return geos_multi_polygon(h, kept);
}

using Overlay = GEOSGeometry* (*)(GEOSContextHandle_t, const GEOSGeometry*, const GEOSGeometry*);

// Shared body of the three boolean operations, which differ only in the library function passed as
// op. Both inputs are checked by kind before the library is used, a first, so when both are
// unsuitable the error is a's.
Result<GeoMultiPolygon, std::string> overlay(const Geometry& a, const Geometry& b, Overlay op) {
  TARNEL_TRY(const std::vector<GeoPolygon> pa, as_multipolygon(a));
  TARNEL_TRY(const std::vector<GeoPolygon> pb, as_multipolygon(b));
  GEOSContextHandle_t h = geos_context();
  if (h == nullptr) return std::unexpected(text(kNoLibrary));
  GeosGeometryPtr ga = buildable_multi_polygon(h, pa);
  GeosGeometryPtr gb = buildable_multi_polygon(h, pb);
  if (!ga || !gb) return std::unexpected(text(kNoLibrary));
  GeosGeometryPtr result = geos_own(h, op(h, ga.get(), gb.get()));
  if (!result) {
    // Self-intersecting input makes the overlay fail; it runs again on the repaired polygons.
    ga = geos_own(h, GEOSMakeValid_r(h, ga.get()));
    gb = geos_own(h, GEOSMakeValid_r(h, gb.get()));
    // If either repair failed, result stays null and the error below is returned. The second
    // attempt is the last one.
    if (ga && gb) result = geos_own(h, op(h, ga.get(), gb.get()));
  }
  if (!result) {
    return std::unexpected(text("boolean ops: the geometry library could not combine the inputs"));
  }
  return polygons_of(h, result);
}

// Gathers coordinates over several visits: the same object is passed to each visit, so the points
// of all geometries pile up in one list.
struct Coordinates {
  std::vector<GeoPoint> points;

  void add(const std::vector<GeoPoint>& list) {
    points.insert(points.end(), list.begin(), list.end());
  }
  void add(const GeoPolygon& p) {
    add(p.exterior);
    for (const GeoRing& hole : p.interiors) add(hole);
  }
  void operator()(const GeoPoint& p) { points.push_back(p); }
  void operator()(const GeoLine& l) { add({l.start, l.end}); }
  void operator()(const GeoLineString& l) { add(l.points); }
  void operator()(const GeoPolygon& p) { add(p); }
  void operator()(const GeoMultiPoint& m) { add(m.points); }
  void operator()(const GeoMultiLineString& m) {
    for (const GeoLineString& l : m.lines) add(l.points);
  }
  void operator()(const GeoMultiPolygon& m) {
    for (const GeoPolygon& p : m.polygons) add(p);
  }
  // Collections add nothing, so a hull asked of collections alone ends in the error for no points.
  void operator()(const GeoGeometryCollection&) {}
  void operator()(const GeoRect& r) { add(rect_polygon(r)); }
  void operator()(const GeoTriangle& t) { add(triangle_polygon(t)); }
};

}  // namespace

Result<GeoMultiPolygon, std::string> geometry_buffer_meters(const Geometry& geometry,
                                                            double meters) {
  // A NaN is not less than 0 and passes here; it is dealt with after the kind check, so an
  // unsupported kind is an error even then.
  if (meters < 0) return std::unexpected(text(kNegativeBuffer));
  const double per_degree = metres_per_degree(geometry);
  if (std::holds_alternative<GeoMultiPoint>(geometry.kind) ||
      std::holds_alternative<GeoGeometryCollection>(geometry.kind)) {
    return std::unexpected(text(kBufferKind));
  }
  // The library gives no answer for a distance that is not a number.
  if (std::isnan(meters)) return GeoMultiPolygon{};
  const double degrees = meters / per_degree;
  GEOSContextHandle_t h = geos_context();
  if (h == nullptr) return std::unexpected(text(kNoLibrary));
  GeosGeometryPtr source;
  if (const auto* line = std::get_if<GeoLineString>(&geometry.kind)) {
    // A line widened by zero encloses no area, so the empty answer is given without calling the
    // library.
    if (line->points.empty() || meters == 0.0) return GeoMultiPolygon{};
    // A line whose coordinates are all equal has no direction, so it is buffered as a point and
    // gives a disc.
    if (all_coincide(line->points)) {
      source = geos_geometry(h, Geometry{line->points.front()});
    }
  }
  // Still unset for every input except the collapsed line above.
  if (!source) source = geos_geometry(h, geometry);
  return polygons_of(h, buffered(h, source, degrees));
}

Result<std::vector<GeoPolygon>, std::string> as_multipolygon(const Geometry& geometry) {
  // Only these two kinds are accepted; rectangles and triangles are not converted here and get the
  // error.
  if (const auto* p = std::get_if<GeoPolygon>(&geometry.kind)) return std::vector<GeoPolygon>{*p};
  if (const auto* m = std::get_if<GeoMultiPolygon>(&geometry.kind)) return m->polygons;
  return std::unexpected(text(kPolygonalInput));
}

Result<GeoMultiPolygon, std::string> geometry_union(const Geometry& a, const Geometry& b) {
  return overlay(a, b, &GEOSUnion_r);
}

Result<GeoMultiPolygon, std::string> geometry_intersection(const Geometry& a, const Geometry& b) {
  return overlay(a, b, &GEOSIntersection_r);
}

Result<GeoMultiPolygon, std::string> geometry_difference(const Geometry& a, const Geometry& b) {
  // Unlike the other two, this depends on the order: with a over x 0..4 and b over 2..6 at equal
  // height, a minus b keeps 0..2, while b minus a keeps 4..6.
  return overlay(a, b, &GEOSDifference_r);
}

Result<Geometry, std::string> convex_hull_of(std::span<const Geometry> geometries) {
  Coordinates coordinates;
  for (const Geometry& g : geometries) std::visit(coordinates, g.kind);
  if (coordinates.points.empty()) return std::unexpected(text(kNoHullPoints));
  GEOSContextHandle_t h = geos_context();
  if (h == nullptr) return std::unexpected(text(kNoLibrary));
  const GeosGeometryPtr points = geos_multi_point(h, coordinates.points);
  const GeosGeometryPtr hull = geos_own(h, points ? GEOSConvexHull_r(h, points.get()) : nullptr);
  if (!hull) return std::unexpected(text(kNoLibrary));
  // The hull of a single point is a point and that of collinear points a line, which is why the
  // result is a general Geometry and not a polygon.
  return geometry_from_geos(h, hull.get());
}

bool geometry_is_valid(const Geometry& geometry) {
  GEOSContextHandle_t h = geos_context();
  if (h == nullptr) return false;
  const GeosGeometryPtr g = geos_geometry(h, geometry);
  // False also stands for a geometry that could not be converted and for a check that raised an
  // exception, which the library reports as 2.
  return g && GEOSisValid_r(h, g.get()) == 1;
}

}  // namespace tarnel::engine::cypher
