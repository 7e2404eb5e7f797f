#pragma once
// DBSCAN over feature points: a point with at least `min_points` other points within `eps`
// (Euclidean, ≤ eps; a NaN distance never is) is a core point; clusters grow from core points in
// point order and take the points their core points reach; what no cluster reaches is noise (-1).
// A border point reachable from two clusters stays in the first, the cluster of the lowest-indexed
// core point that reaches it. Clusters are numbered from 0 in the order they are found.
//
// Memory stays linear in the number of points: a point's neighbour list (ascending, never the
// point itself) is computed when the expansion first needs it, which is once per point, when the
// point leaves the unvisited state, and dropped after use; no distance matrix is kept.
//
// The deadline test runs before points 0, 1,024, ... of the outer walk, at seed positions 0,
// 1,024, ... of each cluster's seed walk and after every 1,024 distance evaluations; a stop gives
// an empty list. Single-threaded; deterministic.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/base/call_deadline.h"
#include "engine/graph/algorithms/cluster_points.h"

namespace tarnel::engine::algorithms {

// Fills `out` (cleared first) with the ascending neighbours of point `i`; false when the deadline
// or the cancel flag stopped the computation.
using NeighbourQuery = std::function<bool(std::uint64_t i, std::vector<std::uint64_t>& out)>;

// The expansion over `n` points whose neighbours `neighbours` gives.
[[nodiscard]] std::vector<ClusterLabel> dbscan_expand_clusters(const NeighbourQuery& neighbours,
                                                               std::uint64_t n,
                                                               std::uint64_t min_points,
                                                               const CallDeadline& deadline);

[[nodiscard]] std::vector<ClusterLabel> clustering_dbscan_neighbors(
    const std::vector<FeaturePoint>& points, std::uint64_t min_points, const CallDeadline& deadline,
    double eps);

}  // namespace tarnel::engine::algorithms
