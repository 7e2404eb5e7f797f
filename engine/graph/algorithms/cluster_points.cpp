/*
 * Rescales points in place, one feature at a time over all points, and measures the straight-line
 * distance between two points.
 */
#include "engine/graph/algorithms/cluster_points.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnel::engine::algorithms {

void clustering_normalize_features(std::vector<FeaturePoint>& points) {
  if (points.empty()) return;
  const std::size_t features = points.front().size();
  for (std::size_t f = 0; f < features; ++f) {
    // Comparisons with NaN are false, so a feature holding nothing else keeps these starting
    // values. Its range is then minus infinity, which takes the 0.0 branch below.
    double max = -std::numeric_limits<double>::infinity();
    double min = std::numeric_limits<double>::infinity();
    for (const FeaturePoint& p : points) {
      if (f >= p.size()) continue;
      if (p[f] > max) max = p[f];
      if (p[f] < min) min = p[f];
    }
    const double range = max - min;
    for (FeaturePoint& p : points) {
      if (f >= p.size()) continue;
      // Values 2, 4 and 6 become 0, 0.5 and 1. A NaN in a feature that has spread stays NaN.
      p[f] = range > 0.0 ? (p[f] - min) / range : 0.0;
    }
  }
}

double feature_distance(const FeaturePoint& a, const FeaturePoint& b) {
  const std::size_t features = std::min(a.size(), b.size());
  // Four partial sums let the compiler keep four lanes busy.
  double sums[4] = {0.0, 0.0, 0.0, 0.0};
  std::size_t f = 0;
  for (; f + 4 <= features; f += 4) {
    for (std::size_t lane = 0; lane < 4; ++lane) {
      const double delta = a[f + lane] - b[f + lane];
      sums[lane] += delta * delta;
    }
  }
  // The remainder goes into the first sum: with 6 features, 0 to 3 fill the four lanes and 4 and 5
  // land here.
  for (; f < features; ++f) {
    const double delta = a[f] - b[f];
    sums[0] += delta * delta;
  }
  return std::sqrt((sums[0] + sums[1]) + (sums[2] + sums[3]));
}

}  // namespace tarnel::engine::algorithms
