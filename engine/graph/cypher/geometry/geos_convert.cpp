/*
 * Copies coordinates into GEOS geometries and back out of them. On the way in, vectors become
 * coordinate sequences, sequences become rings or lines, and those are assembled into polygons and
 * collections; geos_geometry picks the path by the variant's alternative. Assembly works on raw
 * pointers, because the GEOS constructors take ownership of the parts they receive, and the
 * finished result leaves in a GeosGeometryPtr. A failed part makes the whole result null, and the
 * parts built before it are destroyed. On the way out, geometry_from_geos reads parts that still
 * belong to its argument.
 */
#include "engine/graph/cypher/geometry/geos_convert.h"

#include <utility>

#include "engine/graph/cypher/geometry/geometry_bounds.h"

namespace tarnel::engine::cypher {
namespace {

// The caller owns the returned sequence until it passes it to a GEOS constructor, which takes it
// over.
GEOSCoordSequence* sequence(GEOSContextHandle_t h, const std::vector<GeoPoint>& points) {
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(points.size()), 2);
  if (seq == nullptr) return nullptr;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), points[i].x, points[i].y) == 0) {
      // No geometry owns the sequence yet, so it has to be destroyed here.
      GEOSCoordSeq_destroy_r(h, seq);
      return nullptr;
    }
  }
  return seq;
}

GEOSGeometry* linear_ring(GEOSContextHandle_t h, const GeoRing& ring) {
  const std::vector<GeoPoint> points = closed_ring(ring);
  // The count is taken after closing: three distinct corners become 4 points and pass, while two
  // become 3 and give null.
  if (points.size() < 4) return nullptr;
  GEOSCoordSequence* seq = sequence(h, points);
  return seq == nullptr ? nullptr : GEOSGeom_createLinearRing_r(h, seq);
}

// Returns a raw pointer so that collection can hand the polygon to its parent; geos_polygon wraps
// the same pointer for other callers.
GEOSGeometry* polygon_raw(GEOSContextHandle_t h, const GeoPolygon& polygon) {
  GEOSGeometry* shell = linear_ring(h, polygon.exterior);
  if (shell == nullptr) return nullptr;
  std::vector<GEOSGeometry*> holes;
  for (const GeoRing& ring : polygon.interiors) {
    GEOSGeometry* hole = linear_ring(h, ring);
    if (hole == nullptr) {
      // The shell and the earlier holes have no owner yet; GEOS takes them over only in the
      // createPolygon call below.
      for (GEOSGeometry* g : holes) GEOSGeom_destroy_r(h, g);
      GEOSGeom_destroy_r(h, shell);
      return nullptr;
    }
    holes.push_back(hole);
  }
  // The polygon takes over the shell and each hole, but not the array, which is the local vector's
  // storage.
  return GEOSGeom_createPolygon_r(h, shell, holes.empty() ? nullptr : holes.data(),
                                  static_cast<unsigned>(holes.size()));
}

// A collection of the given type over members built one by one; null when any member fails.
template <class Item, class Build>
GeosGeometryPtr collection(GEOSContextHandle_t h, int type, const std::vector<Item>& items,
                           Build build) {
  std::vector<GEOSGeometry*> members;
  for (const Item& item : items) {
    GEOSGeometry* g = build(item);
    if (g == nullptr) {
      for (GEOSGeometry* m : members) GEOSGeom_destroy_r(h, m);
      return geos_own(h, nullptr);
    }
    members.push_back(g);
  }
  // Having no items is not a failure: the result is then an empty collection of the given type,
  // not null.
  return geos_own(h,
                  GEOSGeom_createCollection_r(h, type, members.empty() ? nullptr : members.data(),
                                              static_cast<unsigned>(members.size())));
}

std::vector<GeoPoint> coordinates(GEOSContextHandle_t h, const GEOSGeometry* g) {
  std::vector<GeoPoint> points;
  const GEOSCoordSequence* seq = g != nullptr ? GEOSGeom_getCoordSeq_r(h, g) : nullptr;
  unsigned size = 0;
  // A null geometry or a failed read yields an empty vector, the same answer as for an empty
  // geometry.
  if (seq == nullptr || GEOSCoordSeq_getSize_r(h, seq, &size) == 0) return points;
  points.reserve(size);
  for (unsigned i = 0; i < size; ++i) {
    GeoPoint p;
    // Drops the points read so far, so that a failure does not pass for a shorter line.
    if (GEOSCoordSeq_getXY_r(h, seq, i, &p.x, &p.y) == 0) return {};
    points.push_back(p);
  }
  return points;
}

GeoPolygon polygon_of(GEOSContextHandle_t h, const GEOSGeometry* g) {
  GeoPolygon polygon;
  if (GEOSisEmpty_r(h, g) == 1) return polygon;
  // Ring pointers from GEOS belong to g; they are read here and must not be destroyed.
  polygon.exterior = coordinates(h, GEOSGetExteriorRing_r(h, g));
  // GEOS reports an error here as -1, for which the loop does not run.
  const int holes = GEOSGetNumInteriorRings_r(h, g);
  for (int i = 0; i < holes; ++i) {
    polygon.interiors.push_back(coordinates(h, GEOSGetInteriorRingN_r(h, g, i)));
  }
  return polygon;
}

}  // namespace

std::vector<GeoPoint> closed_ring(const GeoRing& ring) {
  std::vector<GeoPoint> points = ring;
  // The comparison is exact. The ring 0 0, 4 0, 4 4 gains a fourth point 0 0; a single point
  // equals itself and stays alone.
  if (!points.empty() &&
      (points.front().x != points.back().x || points.front().y != points.back().y)) {
    points.push_back(points.front());
  }
  return points;
}

GeosGeometryPtr geos_line_string(GEOSContextHandle_t h, const std::vector<GeoPoint>& points) {
  if (points.size() < 2) return geos_own(h, nullptr);
  GEOSCoordSequence* seq = sequence(h, points);
  return geos_own(h, seq == nullptr ? nullptr : GEOSGeom_createLineString_r(h, seq));
}

GeosGeometryPtr geos_polygon(GEOSContextHandle_t h, const GeoPolygon& polygon) {
  return geos_own(h, polygon_raw(h, polygon));
}

GeosGeometryPtr geos_multi_polygon(GEOSContextHandle_t h, const std::vector<GeoPolygon>& polygons) {
  return collection(h, GEOS_MULTIPOLYGON, polygons,
                    [h](const GeoPolygon& p) { return polygon_raw(h, p); });
}

GeosGeometryPtr geos_multi_point(GEOSContextHandle_t h, const std::vector<GeoPoint>& points) {
  return collection(h, GEOS_MULTIPOINT, points,
                    [h](const GeoPoint& p) { return GEOSGeom_createPointFromXY_r(h, p.x, p.y); });
}

GeosGeometryPtr geos_geometry(GEOSContextHandle_t h, const Geometry& geometry) {
  // Has one overload per alternative of Geometry::Kind, so a new alternative does not compile
  // until it is handled here.
  struct Build {
    GEOSContextHandle_t h;
    GeosGeometryPtr operator()(const GeoPoint& p) const {
      return geos_own(h, GEOSGeom_createPointFromXY_r(h, p.x, p.y));
    }
    GeosGeometryPtr operator()(const GeoLine& l) const {
      return geos_line_string(h, {l.start, l.end});
    }
    GeosGeometryPtr operator()(const GeoLineString& l) const {
      // Answered here because geos_line_string gives null for fewer than two points; a line of one
      // point still ends up null.
      if (l.points.empty()) return geos_own(h, GEOSGeom_createEmptyLineString_r(h));
      return geos_line_string(h, l.points);
    }
    GeosGeometryPtr operator()(const GeoPolygon& p) const {
      // Answered here because geos_polygon would return null: a ring of 0 points is under the 4
      // that linear_ring needs.
      if (p.exterior.empty()) return geos_own(h, GEOSGeom_createEmptyPolygon_r(h));
      return geos_polygon(h, p);
    }
    GeosGeometryPtr operator()(const GeoMultiPoint& m) const {
      return geos_multi_point(h, m.points);
    }
    GeosGeometryPtr operator()(const GeoMultiLineString& m) const {
      // release() hands the raw pointer to collection, which then owns it; otherwise the temporary
      // handle would destroy the line at once.
      return collection(h, GEOS_MULTILINESTRING, m.lines,
                        [this](const GeoLineString& l) { return (*this)(l).release(); });
    }
    GeosGeometryPtr operator()(const GeoMultiPolygon& m) const {
      return geos_multi_polygon(h, m.polygons);
    }
    GeosGeometryPtr operator()(const GeoGeometryCollection& c) const {
      // Recurses for nested collections, so one inner member that converts to null makes the outer
      // collection null too.
      return collection(h, GEOS_GEOMETRYCOLLECTION, c.members,
                        [this](const Geometry& g) { return std::visit(*this, g.kind).release(); });
    }
    GeosGeometryPtr operator()(const GeoRect& r) const { return geos_polygon(h, rect_polygon(r)); }
    GeosGeometryPtr operator()(const GeoTriangle& t) const {
      return geos_polygon(h, triangle_polygon(t));
    }
  };
  return std::visit(Build{h}, geometry.kind);
}

Geometry geometry_from_geos(GEOSContextHandle_t h, const GEOSGeometry* g) {
  const int count = GEOSGetNumGeometries_r(h, g);
  // The members belong to g, so the callbacks copy from them and do not destroy them.
  const auto members = [&](auto each) {
    for (int i = 0; i < count; ++i) each(GEOSGetGeometryN_r(h, g, i));
  };
  switch (GEOSGeomTypeId_r(h, g)) {
    case GEOS_POINT: {
      const std::vector<GeoPoint> p = coordinates(h, g);
      // GeoPoint has no empty state: its default 0 0 is a real position.
      if (GEOSisEmpty_r(h, g) == 1 || p.empty()) return Geometry{GeoMultiPoint{}};
      return Geometry{p.front()};
    }
    case GEOS_LINESTRING:
    case GEOS_LINEARRING:
      return Geometry{GeoLineString{coordinates(h, g)}};
    case GEOS_POLYGON:
      return Geometry{polygon_of(h, g)};
    case GEOS_MULTIPOINT: {
      GeoMultiPoint multi;
      members([&](const GEOSGeometry* m) {
        const std::vector<GeoPoint> p = coordinates(h, m);
        // Empty members are skipped, so the result can hold fewer points than g has members.
        if (!p.empty()) multi.points.push_back(p.front());
      });
      return Geometry{std::move(multi)};
    }
    case GEOS_MULTILINESTRING: {
      GeoMultiLineString multi;
      members(
          [&](const GEOSGeometry* m) { multi.lines.push_back(GeoLineString{coordinates(h, m)}); });
      return Geometry{std::move(multi)};
    }
    case GEOS_MULTIPOLYGON: {
      GeoMultiPolygon multi;
      members([&](const GEOSGeometry* m) { multi.polygons.push_back(polygon_of(h, m)); });
      return Geometry{std::move(multi)};
    }
    default: {
      GeoGeometryCollection c;
      // Recursion rebuilds nested collections level by level.
      members([&](const GEOSGeometry* m) { c.members.push_back(geometry_from_geos(h, m)); });
      return Geometry{std::move(c)};
    }
  }
}

}  // namespace tarnel::engine::cypher
