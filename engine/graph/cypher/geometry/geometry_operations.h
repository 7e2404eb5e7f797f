#pragma once
// Geometry-building operations over owned geometries: the buffer in metres, the polygon boolean
// operations, the convex hull of several geometries and the validity test, computed by the
// computational-geometry library in degree space (x = longitude, y = latitude).
//
// The buffer converts metres to degrees with the mean of the metres per degree of latitude and of
// longitude at the latitude of the geometry's centroid (111320 m per degree when it has none) and
// outlines the geometry with round joins and caps in arcs of 8 segments a quadrant (steps of about
// 0.2 radians). Results of the buffer and the boolean operations are MultiPolygons: polygonal
// parts are kept, lower-dimensional ones dropped. The hull gathers the coordinates of points,
// lines, polygons and their multi forms (not of collections) and is a Polygon, or what the library
// makes of a degenerate set (a line or a point).
//
// Pure; any thread (each thread has its own library context).

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.h"
#include "engine/graph/cypher/geometry/spatial_containment.h"

namespace tarnel::engine::cypher {

inline constexpr std::string_view kPolygonalInput =
    "boolean ops require polygonal input \u2014 use buffer() to convert lines/points first";

[[nodiscard]] Result<GeoMultiPolygon, std::string> geometry_buffer_meters(const Geometry& geometry,
                                                                          double meters);

// The polygons of a Polygon or a MultiPolygon; any other kind fails with `kPolygonalInput`.
[[nodiscard]] Result<std::vector<GeoPolygon>, std::string> as_multipolygon(
    const Geometry& geometry);

[[nodiscard]] Result<GeoMultiPolygon, std::string> geometry_union(const Geometry& a,
                                                                  const Geometry& b);
[[nodiscard]] Result<GeoMultiPolygon, std::string> geometry_intersection(const Geometry& a,
                                                                         const Geometry& b);
// a minus b.
[[nodiscard]] Result<GeoMultiPolygon, std::string> geometry_difference(const Geometry& a,
                                                                       const Geometry& b);

[[nodiscard]] Result<Geometry, std::string> convex_hull_of(std::span<const Geometry> geometries);

// The simple-features validity rules; a geometry the library cannot even build is invalid.
[[nodiscard]] bool geometry_is_valid(const Geometry& geometry);

}  // namespace tarnel::engine::cypher
