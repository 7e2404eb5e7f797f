#pragma once
// k-means (Lloyd's algorithm) over feature points with a deterministic farthest-point start: the
// first centroid is the point nearest the mean of all points, each further one the point farthest
// from its nearest chosen centroid (lowest index on ties; NaN distances ignored). With k' =
// min(k, n) centroids, every point starts in cluster 0; each iteration assigns every point to its
// nearest centroid (lowest index on ties) and stops when no assignment changed, else moves each
// centroid to the mean of its points (an empty cluster keeps its centroid), for at most
// `max_iterations` iterations (0: every point stays in cluster 0). No point is noise.
//
// The deadline test runs at centroid choices 1,024, 2,048, ..., before iterations 0, 1,024, ...
// and before points 0, 1,024, ... of each assignment; a stop gives an empty list. Single-threaded;
// deterministic.

#include <cstdint>
#include <vector>

#include "engine/base/call_deadline.h"
#include "engine/graph/algorithms/cluster_points.h"

namespace tarnel::engine::algorithms {

// Empty for no points or k = 0.
[[nodiscard]] std::vector<ClusterLabel> clustering_kmeans(const std::vector<FeaturePoint>& points,
                                                          std::uint64_t k,
                                                          std::uint64_t max_iterations,
                                                          const CallDeadline& deadline);

}  // namespace tarnel::engine::algorithms
