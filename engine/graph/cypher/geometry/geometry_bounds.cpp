/*
 * Folds the coordinates of a geometry, nested members included, into one running rectangle, and
 * compares such rectangles or turns them into closed polygons. The fold visits the kind a geometry
 * holds, and compound kinds call back into the same overloads until single points remain. The
 * comparisons are planar, on raw x and y.
 */
#include "engine/graph/cypher/geometry/geometry_bounds.h"

#include <algorithm>
#include <variant>

namespace tarnel::engine::cypher {
namespace {

struct Extent {
  // Stays empty until the first point arrives, so a geometry without coordinates yields none
  // instead of a rectangle at the origin.
  std::optional<GeoRect> rect;

  void add(const GeoPoint& p) {
    if (!rect) {
      // The first point serves as both corners and later ones only widen them: (2, 5) then (4, 1)
      // gives min (2, 1) and max (4, 5).
      rect = GeoRect{p, p};
      return;
    }
    rect->min.x = std::min(rect->min.x, p.x);
    rect->min.y = std::min(rect->min.y, p.y);
    rect->max.x = std::max(rect->max.x, p.x);
    rect->max.y = std::max(rect->max.y, p.y);
  }
  void add(const std::vector<GeoPoint>& points) {
    for (const GeoPoint& p : points) add(p);
  }
  void add(const GeoPolygon& p) {
    add(p.exterior);
    for (const GeoRing& hole : p.interiors) add(hole);
  }
  void add(const Geometry& g) {
    std::visit([this](const auto& kind) { add_kind(kind); }, g.kind);
  }

  void add_kind(const GeoPoint& p) { add(p); }
  void add_kind(const GeoLine& l) {
    add(l.start);
    add(l.end);
  }
  void add_kind(const GeoLineString& l) { add(l.points); }
  void add_kind(const GeoPolygon& p) { add(p); }
  void add_kind(const GeoMultiPoint& m) { add(m.points); }
  void add_kind(const GeoMultiLineString& m) {
    for (const GeoLineString& l : m.lines) add(l.points);
  }
  void add_kind(const GeoMultiPolygon& m) {
    for (const GeoPolygon& p : m.polygons) add(p);
  }
  void add_kind(const GeoGeometryCollection& c) {
    // Goes back through the visit, so collections nested in collections are reached too.
    for (const Geometry& member : c.members) add(member);
  }
  void add_kind(const GeoRect& r) {
    add(r.min);
    add(r.max);
  }
  void add_kind(const GeoTriangle& t) {
    add(t.a);
    add(t.b);
    add(t.c);
  }
};

}  // namespace

std::optional<GeoRect> bounding_rect(const Geometry& geometry) {
  Extent extent;
  extent.add(geometry);
  return extent.rect;
}

GeoPolygon rect_polygon(const GeoRect& r) {
  return GeoPolygon{{{r.min.x, r.min.y},
                     {r.max.x, r.min.y},
                     {r.max.x, r.max.y},
                     {r.min.x, r.max.y},
                     {r.min.x, r.min.y}},
                    {}};
}

GeoPolygon triangle_polygon(const GeoTriangle& t) { return GeoPolygon{{t.a, t.b, t.c, t.a}, {}}; }

bool rect_excludes_point(const GeoRect& rect, double x, double y) {
  return x < rect.min.x || x > rect.max.x || y < rect.min.y || y > rect.max.y;
}

bool rects_disjoint(const GeoRect& a, const GeoRect& b) {
  // Strict comparisons let shared borders through: x ranges 0..2 and 2..4 fail 2 < 2, so they
  // still go on to the exact test.
  return a.max.x < b.min.x || b.max.x < a.min.x || a.max.y < b.min.y || b.max.y < a.min.y;
}

bool rect_within(const GeoRect& inner, const GeoRect& outer) {
  return outer.min.x <= inner.min.x && inner.max.x <= outer.max.x && outer.min.y <= inner.min.y &&
         inner.max.y <= outer.max.y;
}

}  // namespace tarnel::engine::cypher
