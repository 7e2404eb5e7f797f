#pragma once
// The bounding rectangle of a geometry (min and max x and y over all its coordinates) and the
// quick rejections that callers run on rectangles before an exact geometric test.
//
// Pure; any thread.

#include <optional>

#include "engine/graph/cypher/geometry/spatial_containment.h"

namespace tarnel::engine::cypher {

// None for a geometry without coordinates.
[[nodiscard]] std::optional<GeoRect> bounding_rect(const Geometry& geometry);

// The rectangle as its closed five-point ring, counter-clockwise from its minimum corner.
[[nodiscard]] GeoPolygon rect_polygon(const GeoRect& rect);
// The triangle as its closed ring.
[[nodiscard]] GeoPolygon triangle_polygon(const GeoTriangle& triangle);

// Whether (x, y) lies outside the rectangle: strictly below its minimum or above its maximum on
// either axis (a point on the border is not outside).
[[nodiscard]] bool rect_excludes_point(const GeoRect& rect, double x, double y);

// Whether the rectangles are strictly separated on an axis (touching ones are not disjoint).
[[nodiscard]] bool rects_disjoint(const GeoRect& a, const GeoRect& b);

// Whether `inner` lies within `outer`, borders included.
[[nodiscard]] bool rect_within(const GeoRect& inner, const GeoRect& outer);

}  // namespace tarnel::engine::cypher
