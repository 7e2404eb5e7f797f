/*
 * Supplies the neighbour query that the shared cluster expansion calls back: each query measures
 * one point against all the others, and nothing is kept between queries but a running count of
 * evaluations.
 */
#include "engine/graph/algorithms/geographic_dbscan.h"

#include <GeographicLib/Geodesic.hpp>

#include <limits>

#include "engine/graph/algorithms/dbscan.h"

namespace tarnel::engine::algorithms {

double geodesic_distance_m(const GeoPoint& a, const GeoPoint& b) {
  // The solver returns NaN for latitudes outside [-90, 90] and for NaN input; it does not throw.
  double metres = std::numeric_limits<double>::quiet_NaN();
  GeographicLib::Geodesic::WGS84().Inverse(a.latitude, a.longitude, b.latitude, b.longitude,
                                           metres);
  return metres;
}

std::vector<ClusterLabel> cluster_geographic_dbscan(const std::vector<GeoPoint>& points,
                                                    std::uint64_t min_points,
                                                    const CallDeadline& deadline, double eps) {
  if (deadline_expired(deadline)) return {};
  std::uint64_t evaluations = 0;
  const NeighbourQuery query = [&](std::uint64_t i, std::vector<std::uint64_t>& out) {
    out.clear();
    for (std::uint64_t j = 0; j < points.size(); ++j) {
      if (j == i) continue;
      const double metres = i < j ? geodesic_distance_m(points[i], points[j])
                                  : geodesic_distance_m(points[j], points[i]);
      // A NaN distance fails this test, so a point whose latitude is out of range is a neighbour
      // of no other point.
      if (metres <= eps) out.push_back(j);
      // The count runs on from query to query, so the clock is read at the same spacing however
      // few points there are.
      if (++evaluations % kClusterStride == 0 && deadline_expired(deadline)) return false;
    }
    return true;
  };
  return dbscan_expand_clusters(query, points.size(), min_points, deadline);
}

}  // namespace tarnel::engine::algorithms
