#pragma once
// The centroid of a geometry as a (latitude, longitude) pair: planar arithmetic in degree space
// with x = longitude and y = latitude, the result swapped back.
//
// A Point is itself; a LineString (and a MultiLineString over all its lines) the mean of its
// segment midpoints weighted by their lengths, or the mean of its coordinates when every segment
// has length 0; a Polygon the area-weighted centroid of its exterior ring minus its holes, or the
// centroid of its exterior ring taken as a line when its area is 0; a MultiPoint the mean of its
// points; a MultiPolygon the area-weighted centroid of its polygons, falling back to their exterior
// rings as lines and then to their coordinates. A geometry without coordinates and a
// GeometryCollection have none: "Could not calculate centroid for geometry".
//
// Pure; any thread.

#include <string>
#include <string_view>

#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/geometry/spatial_containment.h"

namespace tarnel::engine::cypher {

inline constexpr std::string_view kNoCentroid = "Could not calculate centroid for geometry";

[[nodiscard]] Result<Point, std::string> geometry_centroid(const Geometry& geometry);

// The text read as WKT, then its centroid; the first failure's text.
[[nodiscard]] Result<Point, std::string> wkt_centroid(std::string_view text);

}  // namespace tarnel::engine::cypher
