/*
 * Reduces a geometry to weighted sums of positions and divides by the total weight once, at the
 * end, so that parts combine by adding sums and not by averaging averages. The visitor picks the
 * path by kind: lines weigh by planar length and polygons by area, and a total weight of zero
 * sends the work on to the next simpler measure. An empty result becomes the error text, and a
 * found one is swapped from x, y into latitude, longitude on the way out.
 */
#include "engine/graph/cypher/geometry/geometry_centroid.h"

#include <cmath>
#include <optional>
#include <variant>
#include <vector>

#include "engine/graph/cypher/geometry/geometry_bounds.h"
#include "engine/graph/cypher/geometry/wkt_reader.h"

namespace tarnel::engine::cypher {
namespace {

// Weighted sums of the parts of one dimension.
struct Moments {
  double weight = 0.0;
  // Holds weight times position, not a position, so two Moments merge field by field; only mean()
  // turns the sums into a point.
  double x = 0.0;
  double y = 0.0;

  void add(double w, double px, double py) {
    weight += w;
    x += w * px;
    y += w * py;
  }
  [[nodiscard]] std::optional<GeoPoint> mean() const {
    // Covers both no parts at all and parts that are all degenerate; callers use the empty result
    // to choose their fallback.
    if (weight == 0.0) return std::nullopt;
    return GeoPoint{x / weight, y / weight};
  }
};

// Segments weighted by length, with the plain coordinate mean beside it for lines of length 0.
struct LineMoments {
  Moments segments;
  Moments coordinates;

  void add(const std::vector<GeoPoint>& line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      coordinates.add(1.0, line[i].x, line[i].y);
      if (i == 0) continue;
      const GeoPoint& a = line[i - 1];
      const GeoPoint& b = line[i];
      // For (0, 0), (4, 0), (4, 2) the weights are 4 and 2 at midpoints (2, 0) and (4, 1), so the
      // centroid is (16 / 6, 2 / 6), about (2.67, 0.33).
      segments.add(std::hypot(b.x - a.x, b.y - a.y), (a.x + b.x) / 2, (a.y + b.y) / 2);
    }
  }
  [[nodiscard]] std::optional<GeoPoint> centroid() const {
    if (auto c = segments.mean()) return c;
    return coordinates.mean();
  }
};

// The signed area of a closed ring and its first moments, by the triangle fan from its first
// coordinate (which keeps the sums small); the area's sign is the ring's orientation.
Moments ring_moments(const GeoRing& ring) {
  Moments m;
  if (ring.size() < 3) return m;
  const GeoPoint origin = ring.front();
  double area2 = 0.0;
  double cx = 0.0;
  double cy = 0.0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    const double x0 = ring[i].x - origin.x;
    const double y0 = ring[i].y - origin.y;
    const double x1 = ring[i + 1].x - origin.x;
    const double y1 = ring[i + 1].y - origin.y;
    // Twice the signed area of the triangle from the origin to this edge. Edges that start or end
    // at the origin give 0, so the sums are the same whether or not the ring repeats its first
    // coordinate.
    const double cross = x0 * y1 - x1 * y0;
    area2 += cross;
    cx += (x0 + x1) * cross;
    cy += (y0 + y1) * cross;
  }
  if (area2 == 0.0) return m;
  const double area = std::abs(area2 / 2);
  // Dividing by the signed area2 cancels the orientation, while the weight stays positive. For (0,
  // 0), (3, 0), (0, 3) area2 is 9 and cx is 27, giving x = 27 / 27 = 1 with weight 4.5.
  m.add(area, cx / (3 * area2) + origin.x, cy / (3 * area2) + origin.y);
  return m;
}

// The polygon's net area (shell minus holes) with its moments.
Moments polygon_moments(const GeoPolygon& polygon) {
  Moments total = ring_moments(polygon.exterior);
  for (const GeoRing& hole : polygon.interiors) {
    const Moments h = ring_moments(hole);
    // Hole weights are positive whatever way the hole runs, so a plain subtraction removes them.
    total.weight -= h.weight;
    total.x -= h.x;
    total.y -= h.y;
  }
  return total;
}

std::optional<GeoPoint> polygons_centroid(const std::vector<GeoPolygon>& polygons) {
  Moments areas;
  for (const GeoPolygon& p : polygons) {
    const Moments m = polygon_moments(p);
    areas.weight += m.weight;
    areas.x += m.x;
    areas.y += m.y;
  }
  // Reached with zero weight when the polygons are collapsed or there are none; the exterior rings
  // are then treated as lines, and holes play no part.
  if (auto c = areas.mean()) return c;
  LineMoments rings;
  for (const GeoPolygon& p : polygons) rings.add(p.exterior);
  return rings.centroid();
}

struct Centroid {
  std::optional<GeoPoint> operator()(const GeoPoint& p) const { return p; }
  std::optional<GeoPoint> operator()(const GeoLine& l) const {
    return GeoPoint{(l.start.x + l.end.x) / 2, (l.start.y + l.end.y) / 2};
  }
  std::optional<GeoPoint> operator()(const GeoLineString& l) const {
    LineMoments m;
    m.add(l.points);
    return m.centroid();
  }
  std::optional<GeoPoint> operator()(const GeoPolygon& p) const { return polygons_centroid({p}); }
  std::optional<GeoPoint> operator()(const GeoMultiPoint& m) const {
    Moments mean;
    for (const GeoPoint& p : m.points) mean.add(1.0, p.x, p.y);
    return mean.mean();
  }
  std::optional<GeoPoint> operator()(const GeoMultiLineString& m) const {
    LineMoments lines;
    for (const GeoLineString& l : m.lines) lines.add(l.points);
    return lines.centroid();
  }
  std::optional<GeoPoint> operator()(const GeoMultiPolygon& m) const {
    return polygons_centroid(m.polygons);
  }
  std::optional<GeoPoint> operator()(const GeoGeometryCollection&) const { return std::nullopt; }
  std::optional<GeoPoint> operator()(const GeoRect& r) const {
    return GeoPoint{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
  }
  std::optional<GeoPoint> operator()(const GeoTriangle& t) const {
    return polygons_centroid({triangle_polygon(t)});
  }
};

}  // namespace

Result<Point, std::string> geometry_centroid(const Geometry& geometry) {
  const std::optional<GeoPoint> c = std::visit(Centroid{}, geometry.kind);
  if (!c) return std::unexpected(std::string(kNoCentroid));
  return Point{c->y, c->x};
}

Result<Point, std::string> wkt_centroid(std::string_view text) {
  TARNEL_TRY(const Geometry g, parse_wkt_geometry(text));
  return geometry_centroid(g);
}

}  // namespace tarnel::engine::cypher
