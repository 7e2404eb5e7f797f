#pragma once
// Conversions between the engine's geometries and the computational-geometry library's, for the
// files that call the library (this header brings in its C interface through geos_context.h).
//
// Rings are closed when their last point does not repeat the first. The library refuses rings of
// fewer than four points (closed) and lines of fewer than two: such a part, and any geometry
// holding one, converts to a null handle. Nothing is validated or repaired on the way.
//
// Thread safety: any thread, with the calling thread's context.

#include <vector>

#include "engine/graph/cypher/geometry/geos_context.h"
#include "engine/graph/cypher/geometry/spatial_containment.h"

namespace tarnel::engine::cypher {

// The ring with its first point appended when the last differs.
[[nodiscard]] std::vector<GeoPoint> closed_ring(const GeoRing& ring);

[[nodiscard]] GeosGeometryPtr geos_line_string(GEOSContextHandle_t h,
                                               const std::vector<GeoPoint>& points);
[[nodiscard]] GeosGeometryPtr geos_polygon(GEOSContextHandle_t h, const GeoPolygon& polygon);
[[nodiscard]] GeosGeometryPtr geos_multi_polygon(GEOSContextHandle_t h,
                                                 const std::vector<GeoPolygon>& polygons);
[[nodiscard]] GeosGeometryPtr geos_multi_point(GEOSContextHandle_t h,
                                               const std::vector<GeoPoint>& points);
// Any geometry; a Rect and a Triangle become polygons, a Line a line string.
[[nodiscard]] GeosGeometryPtr geos_geometry(GEOSContextHandle_t h, const Geometry& geometry);

// The library's geometry in the engine's form (an empty point becomes an empty MultiPoint).
[[nodiscard]] Geometry geometry_from_geos(GEOSContextHandle_t h, const GEOSGeometry* g);

}  // namespace tarnel::engine::cypher
