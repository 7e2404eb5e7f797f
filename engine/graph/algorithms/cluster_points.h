#pragma once
// The points that feature clustering groups and the label each gets. The clustering functions work
// on plain lists of numbers and know nothing of the graph; the caller keeps the point → node map.
//
// Every clustering function is deterministic (no randomness in initialisation or work order) and
// returns one label per point in point order, or an empty list when it stopped on the deadline or
// the cancel flag (the caller then reports the query's time-out or cancel error). They run on the
// calling thread and test `deadline_expired` at strides of 1,024 units of work.

#include <cstdint>
#include <vector>

namespace tarnel::engine::algorithms {

// Units of work between two stop tests of a clustering function.
inline constexpr std::uint64_t kClusterStride = 1024;

// One point's features; all points of a call have the same number of features.
using FeaturePoint = std::vector<double>;

// Latitude and longitude in degrees.
struct GeoPoint {
  double latitude = 0.0;
  double longitude = 0.0;
};

inline constexpr std::int64_t kNoiseCluster = -1;

struct ClusterLabel {
  std::uint64_t point = 0;
  std::int64_t cluster = 0;  // from 0; DBSCAN's noise is -1

  friend bool operator==(const ClusterLabel&, const ClusterLabel&) = default;
};

// Min-max scaling of each feature (the feature count taken from point 0) to [0, 1]; a feature
// without spread (or without any comparable value) becomes 0 everywhere. NaN values are ignored
// when finding the range.
void clustering_normalize_features(std::vector<FeaturePoint>& points);

// The Euclidean distance over the features both points have.
[[nodiscard]] double feature_distance(const FeaturePoint& a, const FeaturePoint& b);

}  // namespace tarnel::engine::algorithms
