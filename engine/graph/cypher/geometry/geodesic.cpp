/*
 * Measures distances, line lengths and ring areas on one shared WGS84 ellipsoid, handing each
 * point's y and x to the library in its latitude, longitude order.
 */
#include "engine/graph/cypher/geometry/geodesic.h"

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/PolygonArea.hpp>
#include <cmath>

namespace tarnel::engine::cypher {
namespace {

const GeographicLib::Geodesic& wgs84() { return GeographicLib::Geodesic::WGS84(); }

}  // namespace

double geodesic_distance(double lat1, double lon1, double lat2, double lon2) {
  double metres = 0.0;
  wgs84().Inverse(lat1, lon1, lat2, lon2, metres);
  return metres;
}

double geodesic_line_length(const std::vector<GeoPoint>& line) {
  double total = 0.0;
  for (std::size_t i = 1; i < line.size(); ++i) {
    total += geodesic_distance(line[i - 1].y, line[i - 1].x, line[i].y, line[i].x);
  }
  return total;
}

double geodesic_ring_area(const GeoRing& ring) {
  std::size_t count = ring.size();
  // A repeated closing coordinate is not added, as the library joins the last point to the first
  // itself: A, B, C, A counts 3, while A, B, A counts 2 and gives 0.
  if (count > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) --count;
  if (count < 3) return 0.0;
  // False asks for a closed polygon; a polyline would yield no area.
  GeographicLib::PolygonArea polygon(wgs84(), false);
  for (std::size_t i = 0; i < count; ++i) polygon.AddPoint(ring[i].y, ring[i].x);
  double perimeter = 0.0;
  double area = 0.0;
  // The signed area keeps a clockwise ring from being read as the rest of the ellipsoid.
  polygon.Compute(false, true, perimeter, area);
  return std::abs(area);
}

}  // namespace tarnel::engine::cypher
