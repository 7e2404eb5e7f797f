#pragma once
// Geodesic measures on the WGS84 ellipsoid (semi-major axis 6378137 m, flattening
// 1/298.257223563) by Karney's algorithms: the inverse problem for distances and the geodesic
// polygon area. Coordinates of geometries are x = longitude, y = latitude, in degrees; arguments
// are used as given, without range checks.
//
// The ellipsoid is built once per process on first use and only read afterwards. Pure; any thread.

#include <vector>

#include "engine/graph/cypher/geometry/spatial_containment.h"

namespace tarnel::engine::cypher {

// Metres between (lat1, lon1) and (lat2, lon2).
[[nodiscard]] double geodesic_distance(double lat1, double lon1, double lat2, double lon2);

// Metres along the line's segments; 0 for fewer than two coordinates.
[[nodiscard]] double geodesic_line_length(const std::vector<GeoPoint>& line);

// Square metres enclosed by the closed ring, whatever its orientation; 0 for fewer than three
// distinct coordinates.
[[nodiscard]] double geodesic_ring_area(const GeoRing& ring);

}  // namespace tarnel::engine::cypher
