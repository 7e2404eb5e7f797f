#pragma once
// Whether a polygonal geometry contains a point or another geometry: the tests behind the spatial
// predicates and functions, the spatial join's point test and distance() of a contained point.
//
// Containers are Rect (strict bounds), Polygon (strictly inside the exterior ring, and neither
// inside nor on any hole) and MultiPolygon (any member, in order). Geometry containment follows
// the DE-9IM relate matrix of the computational-geometry library: "T*****FF*" of (container,
// other) for a Rect or a Polygon, "T*F**F***" of (other, container) for a MultiPolygon. Every
// other kind is never a container and is contained in nothing. A point on a ring is on its
// boundary, classified exactly by the library's robust predicates; an empty ring has every point
// outside.
//
// Pure functions. Thread safety: any thread; each thread keeps its own library context.

#include <variant>
#include <vector>

namespace tarnel::engine::cypher {

struct Geometry;

struct GeoPoint {
  double x = 0.0;
  double y = 0.0;
};
using GeoRing = std::vector<GeoPoint>;  // closed: the last point repeats the first

struct GeoLine {
  GeoPoint start;
  GeoPoint end;
};
struct GeoLineString {
  std::vector<GeoPoint> points;
};
struct GeoPolygon {
  GeoRing exterior;
  std::vector<GeoRing> interiors;
};
struct GeoMultiPoint {
  std::vector<GeoPoint> points;
};
struct GeoMultiLineString {
  std::vector<GeoLineString> lines;
};
struct GeoMultiPolygon {
  std::vector<GeoPolygon> polygons;
};
struct GeoGeometryCollection {
  std::vector<Geometry> members;
};
struct GeoRect {
  GeoPoint min;
  GeoPoint max;
};
struct GeoTriangle {
  GeoPoint a;
  GeoPoint b;
  GeoPoint c;
};

struct Geometry {
  using Kind =
      std::variant<GeoPoint, GeoLine, GeoLineString, GeoPolygon, GeoMultiPoint, GeoMultiLineString,
                   GeoMultiPolygon, GeoGeometryCollection, GeoRect, GeoTriangle>;
  Kind kind;
};

[[nodiscard]] bool spatial_contains_point(const Geometry& container, double x, double y);
// The Polygon rule of `spatial_contains_point` on its own.
[[nodiscard]] bool spatial_polygon_contains_point(const GeoPolygon& polygon, double x, double y);
[[nodiscard]] bool spatial_contains_geometry(const Geometry& container, const Geometry& other);

}  // namespace tarnel::engine::cypher
