/*
 * Labels points by growing clusters outward from dense points, with neighbours supplied by a
 * callback so that the expansion knows nothing of distances. The feature-point entry builds that
 * callback from a scan of all the other points and hands it to the expansion. Both share the
 * deadline, and a callback returning false ends the whole run.
 */
#include "engine/graph/algorithms/dbscan.h"

namespace tarnel::engine::algorithms {
namespace {

constexpr std::int64_t kUnvisited = -2;

}  // namespace

std::vector<ClusterLabel> dbscan_expand_clusters(const NeighbourQuery& neighbours, std::uint64_t n,
                                                 std::uint64_t min_points,
                                                 const CallDeadline& deadline) {
  std::vector<std::int64_t> label(n, kUnvisited);
  // Marks the points in `seeds` so that expansion appends none twice, which keeps the seed list
  // within n entries.
  std::vector<bool> queued(n, false);
  std::vector<std::uint64_t> list;
  std::vector<std::uint64_t> seeds;
  std::int64_t cluster = 0;
  for (std::uint64_t k = 0; k < n; ++k) {
    if (k % kClusterStride == 0 && deadline_expired(deadline)) return {};
    if (label[k] != kUnvisited) continue;
    if (!neighbours(k, list)) return {};
    // With `min_points` 2 and `eps` 1, points at 0, 1 and 2 on a line start with point 0 as noise
    // (one neighbour). Point 1 has two and opens cluster 0, which then takes back point 0 and adds
    // point 2.
    if (list.size() < min_points) {
      label[k] = kNoiseCluster;
      continue;
    }
    label[k] = cluster;
    // A copy is needed because `list` is overwritten by the queries below.
    seeds = list;
    for (const std::uint64_t s : seeds) queued[s] = true;
    // Walked by index, since the body appends to `seeds` and may reallocate it.
    for (std::size_t j = 0; j < seeds.size(); ++j) {
      if (j % kClusterStride == 0 && deadline_expired(deadline)) return {};
      const std::uint64_t s = seeds[j];
      if (label[s] == kNoiseCluster) {
        label[s] = cluster;  // a border point: not expanded
        continue;
      }
      // The opening list is copied unfiltered, so it can hold border points of an earlier cluster;
      // they keep their label.
      if (label[s] != kUnvisited) continue;
      label[s] = cluster;
      if (!neighbours(s, list)) return {};
      if (list.size() < min_points || list.empty()) continue;
      for (const std::uint64_t t : list) {
        if ((label[t] == kUnvisited || label[t] == kNoiseCluster) && !queued[t]) {
          queued[t] = true;
          seeds.push_back(t);
        }
      }
    }
    // Clears just the marks this cluster set, not all n.
    for (const std::uint64_t s : seeds) queued[s] = false;
    ++cluster;
  }
  std::vector<ClusterLabel> labels;
  labels.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) labels.push_back({i, label[i]});
  return labels;
}

std::vector<ClusterLabel> clustering_dbscan_neighbors(const std::vector<FeaturePoint>& points,
                                                      std::uint64_t min_points,
                                                      const CallDeadline& deadline, double eps) {
  std::uint64_t evaluations = 0;
  const NeighbourQuery query = [&](std::uint64_t i, std::vector<std::uint64_t>& out) {
    out.clear();
    for (std::uint64_t j = 0; j < points.size(); ++j) {
      if (j == i) continue;
      if (++evaluations % kClusterStride == 0 && deadline_expired(deadline)) return false;
      if (feature_distance(points[i], points[j]) <= eps) out.push_back(j);
    }
    return true;
  };
  return dbscan_expand_clusters(query, points.size(), min_points, deadline);
}

}  // namespace tarnel::engine::algorithms
