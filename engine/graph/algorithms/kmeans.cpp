/*
 * Seeds the centroids with copies of input points, then alternates two passes: one writes each
 * point's centroid index into `assignment`, the other averages the points that share an index into
 * a new centroid. Those indexes become the labels as they are, so clusters are numbered in the
 * order their centroids were chosen. A stop in either phase discards the work done so far.
 */
#include "engine/graph/algorithms/kmeans.h"

#include <algorithm>
#include <limits>

namespace tarnel::engine::algorithms {
namespace {

std::vector<ClusterLabel> labelled(const std::vector<std::uint64_t>& assignment) {
  std::vector<ClusterLabel> labels;
  labels.reserve(assignment.size());
  for (std::uint64_t i = 0; i < assignment.size(); ++i) {
    labels.push_back({i, static_cast<std::int64_t>(assignment[i])});
  }
  return labels;
}

// The per-feature mean of all points (the feature count of point 0).
FeaturePoint mean_of(const std::vector<FeaturePoint>& points) {
  FeaturePoint mean(points.front().size(), 0.0);
  for (const FeaturePoint& p : points) {
    // A shorter point adds nothing to the features it lacks, yet still counts in the divisor
    // below.
    for (std::size_t f = 0; f < mean.size() && f < p.size(); ++f) mean[f] += p[f];
  }
  for (double& value : mean) value /= static_cast<double>(points.size());
  return mean;
}

}  // namespace

std::vector<ClusterLabel> clustering_kmeans(const std::vector<FeaturePoint>& points,
                                            std::uint64_t k, std::uint64_t max_iterations,
                                            const CallDeadline& deadline) {
  const std::uint64_t n = points.size();
  if (n == 0 || k == 0) return {};
  const std::uint64_t clusters = std::min(k, n);

  std::vector<FeaturePoint> centroids;
  centroids.reserve(clusters);
  {
    const FeaturePoint mean = mean_of(points);
    // Point 0 stands if every distance is NaN, since no comparison with NaN holds.
    std::uint64_t nearest = 0;
    double best = std::numeric_limits<double>::infinity();
    for (std::uint64_t i = 0; i < n; ++i) {
      const double d = feature_distance(points[i], mean);
      if (d < best) {
        best = d;
        nearest = i;
      }
    }
    centroids.push_back(points[nearest]);
  }
  // Each point's distance to its nearest centroid so far, kept between rounds so that a round
  // costs one distance per point rather than one per centroid.
  std::vector<double> nearest_centroid(n, std::numeric_limits<double>::infinity());
  for (std::uint64_t m = 1; m < clusters; ++m) {
    if (m % kClusterStride == 0 && deadline_expired(deadline)) return {};
    std::uint64_t farthest = 0;
    double best = -std::numeric_limits<double>::infinity();
    for (std::uint64_t i = 0; i < n; ++i) {
      // Only the centroid added last can bring a point nearer.
      const double d = feature_distance(points[i], centroids.back());
      if (d < nearest_centroid[i]) nearest_centroid[i] = d;
      if (nearest_centroid[i] > best) {
        best = nearest_centroid[i];
        farthest = i;
      }
    }
    centroids.push_back(points[farthest]);
  }

  std::vector<std::uint64_t> assignment(n, 0);
  if (max_iterations == 0) return labelled(assignment);
  for (std::uint64_t t = 0;;) {
    if (t % kClusterStride == 0 && deadline_expired(deadline)) return {};
    bool changed = false;
    for (std::uint64_t i = 0; i < n; ++i) {
      if (i % kClusterStride == 0 && deadline_expired(deadline)) return {};
      std::uint64_t chosen = 0;
      // With a single cluster no distance is needed: nothing changes and the loop ends in its
      // first iteration.
      if (clusters > 1) {
        double best = feature_distance(points[i], centroids[0]);
        for (std::uint64_t c = 1; c < clusters; ++c) {
          const double d = feature_distance(points[i], centroids[c]);
          if (d < best) {
            best = d;
            chosen = c;
          }
        }
      }
      if (chosen != assignment[i]) {
        assignment[i] = chosen;
        changed = true;
      }
    }
    // From the second iteration on, the centroids are already the means of these same groups, so
    // another round would give the same labels.
    if (!changed) break;
    std::vector<FeaturePoint> sums(clusters, FeaturePoint(centroids.front().size(), 0.0));
    std::vector<std::uint64_t> members(clusters, 0);
    for (std::uint64_t i = 0; i < n; ++i) {
      FeaturePoint& sum = sums[assignment[i]];
      for (std::size_t f = 0; f < sum.size() && f < points[i].size(); ++f) sum[f] += points[i][f];
      ++members[assignment[i]];
    }
    for (std::uint64_t c = 0; c < clusters; ++c) {
      // Dividing by zero members would turn the centroid into NaN; left where it is, it can still
      // win points in a later iteration.
      if (members[c] == 0) continue;
      for (double& value : sums[c]) value /= static_cast<double>(members[c]);
      centroids[c] = std::move(sums[c]);
    }
    // Counted after the move: with a limit of 1 the points are assigned once and the centroids
    // moved once, and the labels come from the assignment made before that move.
    if (++t == max_iterations) break;
  }
  return labelled(assignment);
}

}  // namespace tarnel::engine::algorithms
