#pragma once
// Geodesic measures of geometries and the tests between them: distances from a geometry to a
// point and between geometries, whether two geometries intersect, and geodesic area, perimeter
// and length on WGS84. Coordinates are x = longitude, y = latitude, in degrees.
//
// `geometries_intersect` decides by kinds: two points when equal; a point and a polygon when the
// point lies strictly inside the shell and outside every hole (a point on a ring does not count);
// a point and a line string when the point lies exactly on a segment; two line strings when some
// segments meet (touching end points count); a line string and a polygon when the line meets the
// closed polygon (holes excluded); two polygons when they share a point, borders included. Multi
// geometries and collections are tested member by member. Bounding rectangles are compared first.
//
// The distance from a geometry to a point is 0 when the geometry contains the point, else the
// geodesic distance to the planar-closest point of the geometry (its point, its line's segments, a
// polygon's rings); MultiPoint, MultiLineString and GeometryCollection have no closest point. The
// distance between two geometries is 0 when they intersect, else the distance between their
// centroids.
//
// Area measures each ring's enclosed area, whatever its orientation, and subtracts the holes.
// Perimeter is the exterior rings only (or the lines); length counts every ring and line, and is 0
// for points and collections.
//
// Pure; any thread.

#include <string>

#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/geometry/spatial_containment.h"

namespace tarnel::engine::cypher {

[[nodiscard]] Result<double, std::string> distance_geometry_point(const Geometry& geometry,
                                                                  Point point);
[[nodiscard]] Result<double, std::string> distance_geometry_geometry(const Geometry& a,
                                                                     const Geometry& b);
[[nodiscard]] bool geometries_intersect(const Geometry& a, const Geometry& b);

[[nodiscard]] Result<double, std::string> geodesic_area(const Geometry& geometry);
[[nodiscard]] Result<double, std::string> geodesic_perimeter(const Geometry& geometry);
[[nodiscard]] double geodesic_length(const Geometry& geometry);

}  // namespace tarnel::engine::cypher
