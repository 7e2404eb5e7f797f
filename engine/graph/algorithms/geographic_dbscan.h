#pragma once
// DBSCAN over (latitude, longitude) points with `eps` in metres: two points are neighbours when
// their geodesic distance on the WGS 84 ellipsoid (Karney's inverse solution) is at most eps.
// Labels, numbering and border rules are those of `dbscan_expand_clusters`.
//
// A pair is always evaluated with the lower point index first, so both ends see the same
// distance. Neighbour lists are computed when the expansion first needs them and dropped after
// use: memory stays linear in the number of points. The deadline test runs before any work and
// after every 1,024 pair evaluations (besides the expansion's own tests); a stop gives an empty
// list. Single-threaded; deterministic.

#include <cstdint>
#include <vector>

#include "engine/base/call_deadline.h"
#include "engine/graph/algorithms/cluster_points.h"

namespace tarnel::engine::algorithms {

// The geodesic distance in metres; NaN for coordinates the solver cannot use.
[[nodiscard]] double geodesic_distance_m(const GeoPoint& a, const GeoPoint& b);

[[nodiscard]] std::vector<ClusterLabel> cluster_geographic_dbscan(
    const std::vector<GeoPoint>& points, std::uint64_t min_points, const CallDeadline& deadline,
    double eps);

}  // namespace tarnel::engine::algorithms
