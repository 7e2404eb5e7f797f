// DBSCAN, geographic DBSCAN, k-means and min-max scaling on small point lists: labels and their
// numbering, the definitions on seeded random points, and the empty result on deadline or cancel.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/graph/algorithms/dbscan.h"
#include "engine/graph/algorithms/geographic_dbscan.h"
#include "engine/graph/algorithms/kmeans.h"
#include "tests/engine/graph/algorithms/algorithm_test_graph.h"

namespace tarnel::engine::algorithms {
namespace feature_clustering_tests {
namespace {

using Clusters = std::vector<std::int64_t>;

// Checks that label i belongs to point i, which lets the tests compare bare cluster numbers by
// position. An empty result passes through as an empty list.
Clusters clusters_of(const std::vector<ClusterLabel>& labels) {
  Clusters out;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(labels[i].point, i);
    out.push_back(labels[i].cluster);
  }
  return out;
}

std::vector<FeaturePoint> line(std::initializer_list<double> xs) {
  std::vector<FeaturePoint> points;
  for (const double x : xs) points.push_back({x});
  return points;
}

TEST(Dbscan, LabelsOfSmallPointLists) {
  struct Case {
    const char* name;
    std::vector<FeaturePoint> points;
    std::uint64_t min_points;
    double eps;
    Clusters expected;
  };
  // These cases fix the conventions: a point does not count as its own neighbour, a distance equal
  // to eps is within it, and -1 marks noise. In the first case only the middle point has two
  // others within 1.0, so it is the one core and the ends join it as border points; asking for
  // three leaves no core at all.
  const Case cases[] = {
      {"a line one apart, two neighbours make a core", line({0, 1, 2}), 2, 1.0, {0, 0, 0}},
      {"a line one apart, three make none", line({0, 1, 2}), 3, 1.0, {-1, -1, -1}},
      {"exactly three others within eps is a core", line({0, 1, 2, 3}), 3, 3.0, {0, 0, 0, 0}},
      {"the group with the lowest point index is 0",
       line({10, 0, 10.5, 0.5, 11}),
       1,
       1.0,
       {0, 1, 0, 1, 0}},
      // Point 4 has only the cores 3 (cluster 0) and 5 (cluster 1) within eps: a border point,
      // kept by the cluster that reaches it first.
      {"a border point reached by two clusters stays in the first",
       line({-2.0, -1.9, -1.8, -1.0, 0.0, 1.0, 1.8, 1.9, 2.0}),
       3,
       1.0,
       {0, 0, 0, 0, 0, 1, 1, 1, 1}},
      {"min_points 0 makes a lone point its own cluster", line({0, 5}), 0, 1.0, {0, 1}},
      {"a NaN distance is never within eps", {{0.0}, {std::nan("")}, {0.5}}, 1, 1.0, {0, -1, 0}},
      {"no points", {}, 1, 1.0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        clusters_of(clustering_dbscan_neighbors(c.points, c.min_points, CallDeadline{}, c.eps)),
        c.expected);
  }
}

// A linear congruential generator whose state wraps modulo 2^64. unit() keeps the top 53 bits, as
// many as a double holds exactly, and divides by 2^53, giving values from 0 up to but excluding 1.
// The same seed yields the same points on every platform, which the standard distributions do not
// promise.
struct Random {
  std::uint64_t state;
  double unit() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / static_cast<double>(std::uint64_t{1} << 53);
  }
};

TEST(Dbscan, MeetsTheDefinitionOnRandomPoints) {
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    Random random{seed};
    std::vector<FeaturePoint> points(300);
    for (FeaturePoint& p : points) p = {random.unit() * 10.0, random.unit() * 10.0};
    // 300 points on a 10 by 10 square are 3 per unit of area, so a circle of radius 0.6 holds
    // about 3.4 others on average. With a threshold of 4 the points can thus fall on either side
    // of being a core.
    const double eps = 0.6;
    const std::uint64_t min_points = 4;
    const Clusters labels =
        clusters_of(clustering_dbscan_neighbors(points, min_points, CallDeadline{}, eps));
    // Labels are indexed by point from here on, so a list of another length has to end the test
    // first.
    ASSERT_EQ(labels.size(), points.size());
    auto within = [&](std::size_t i, std::size_t j) {
      return i != j && feature_distance(points[i], points[j]) <= eps;
    };
    auto is_core = [&](std::size_t i) {
      std::uint64_t count = 0;
      for (std::size_t j = 0; j < points.size(); ++j) count += within(i, j) ? 1 : 0;
      return count >= min_points;
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (is_core(i)) {
        EXPECT_GE(labels[i], 0);
        for (std::size_t j = 0; j < points.size(); ++j) {
          if (!within(i, j)) continue;
          EXPECT_GE(labels[j], 0);  // a core point's neighbours are never noise
          if (is_core(j)) {
            EXPECT_EQ(labels[i], labels[j]);
          }
        }
      } else if (labels[i] == -1) {
        // within comes first in the condition so that is_core, which scans all the points, runs
        // just for real neighbours.
        for (std::size_t j = 0; j < points.size(); ++j) EXPECT_FALSE(within(i, j) && is_core(j));
      } else {
        bool reached = false;  // a border point lies within eps of a core of its cluster
        for (std::size_t j = 0; j < points.size(); ++j) {
          reached = reached || (within(i, j) && is_core(j) && labels[j] == labels[i]);
        }
        EXPECT_TRUE(reached);
      }
    }
  }
}

TEST(GeographicDbscan, MetresOnTheEllipsoid) {
  // 300 m along a meridian near the equator: 0.0027131 degrees of latitude.
  const GeoPoint a{0.0, 10.0};
  const GeoPoint b{300.0 / 110574.0, 10.0};
  const double metres = geodesic_distance_m(a, b);
  EXPECT_NEAR(metres, 300.0, 0.5);
  // Exact equality is meant: the same arguments must give the same bits on a repeated call.
  EXPECT_EQ(metres, geodesic_distance_m(a, b));
  // The latitude comes first in a GeoPoint, and 91 degrees is out of range, which gives NaN
  // instead of a distance.
  EXPECT_TRUE(std::isnan(geodesic_distance_m({91.0, 0.0}, a)));
  const std::vector<GeoPoint> pair = {a, b};
  // The points are about 300 m apart, so an eps of 500 makes each the single neighbour the other
  // needs to be a core, while 200 leaves both as noise.
  EXPECT_EQ(clusters_of(cluster_geographic_dbscan(pair, 1, CallDeadline{}, 500.0)),
            (Clusters{0, 0}));
  EXPECT_EQ(clusters_of(cluster_geographic_dbscan(pair, 1, CallDeadline{}, 200.0)),
            (Clusters{-1, -1}));
  // The default eps of half a metre keeps them apart; an equal point is within it.
  EXPECT_EQ(clusters_of(cluster_geographic_dbscan({a, b, a}, 1, CallDeadline{}, 0.5)),
            (Clusters{0, -1, 0}));
}

TEST(KMeans, LabelsOfSmallPointLists) {
  struct Case {
    const char* name;
    std::vector<FeaturePoint> points;
    std::uint64_t k;
    std::uint64_t max_iterations;
    Clusters expected;
  };
  // In the first case the starting centroids 5 and 21 split the list into {0, 1, 5, 2} and {20,
  // 21}; the means become 2 and 20.5, and no point changes side. The later cases show that zero
  // iterations leave every label at 0, that equal points share cluster 0 even with k 3, and that k
  // 0 gives an empty list.
  const Case cases[] = {
      // The mean is 49/6: point 2 (5) starts; the farthest from it is point 5 (21).
      {"two groups", line({0, 1, 5, 2, 20, 21}), 2, 100, {0, 0, 0, 0, 1, 1}},
      {"k above n runs with k = n", line({0, 10}), 5, 100, {0, 1}},
      {"k 1", line({0, 10, 20}), 1, 100, {0, 0, 0}},
      {"no iteration", line({0, 10, 20}), 3, 0, {0, 0, 0}},
      {"all points equal", line({3, 3, 3, 3}), 3, 100, {0, 0, 0, 0}},
      {"k 0", line({0, 1}), 0, 100, {}},
      {"no points", {}, 2, 100, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clusters_of(clustering_kmeans(c.points, c.k, c.max_iterations, CallDeadline{})),
              c.expected);
  }
}

TEST(KMeans, EachPointIsNearestItsOwnCentroidAfterConvergence) {
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    Random random{seed};
    std::vector<FeaturePoint> points(400);
    for (FeaturePoint& p : points) p = {random.unit(), random.unit(), random.unit()};
    const std::uint64_t k = 6;
    // The nearest-centroid property holds once the labels have settled; a run cut short by the
    // limit could leave points labelled by older centroids, hence the large iteration count.
    const Clusters labels = clusters_of(clustering_kmeans(points, k, 10000, CallDeadline{}));
    ASSERT_EQ(labels.size(), points.size());
    // The centroids are rebuilt from the labels alone, as the mean of each cluster's members.
    std::vector<FeaturePoint> centroids(k, FeaturePoint(3, 0.0));
    std::vector<double> members(k, 0.0);
    for (std::size_t i = 0; i < points.size(); ++i) {
      for (std::size_t f = 0; f < 3; ++f) centroids[labels[i]][f] += points[i][f];
      members[labels[i]] += 1.0;
    }
    for (std::size_t c = 0; c < k; ++c) {
      // An empty cluster would make the division below 0 / 0, and the resulting NaN centroid would
      // confuse the comparisons that follow.
      ASSERT_GT(members[c], 0.0);
      for (double& v : centroids[c]) v /= members[c];
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double own = feature_distance(points[i], centroids[labels[i]]);
      for (std::size_t c = 0; c < k; ++c) {
        // The slack absorbs rounding, since these means may be summed differently from those
        // inside the clustering.
        EXPECT_LE(own, feature_distance(points[i], centroids[c]) + 1e-12);
      }
    }
  }
}

TEST(FeatureClustering, NormalizesEachFeatureToItsRange) {
  std::vector<FeaturePoint> points = {{0.0, 5.0, std::nan("")}, {10.0, 5.0, 2.0}, {5.0, 5.0, 4.0}};
  // Scaling is done in place, per feature, as (value - min) / (max - min): 5 in the range 0 to 10
  // becomes 0.5. A constant feature has a zero range and is expected as 0. A NaN stays NaN without
  // spoiling its feature's range, so 2 and 4 still map to 0 and 1.
  clustering_normalize_features(points);
  EXPECT_EQ(points[0][0], 0.0);
  EXPECT_EQ(points[1][0], 1.0);
  EXPECT_EQ(points[2][0], 0.5);
  for (const FeaturePoint& p : points) EXPECT_EQ(p[1], 0.0);  // a constant feature
  EXPECT_TRUE(std::isnan(points[0][2]));
  EXPECT_EQ(points[1][2], 0.0);
  EXPECT_EQ(points[2][2], 1.0);
}

TEST(FeatureClustering, AStopGivesAnEmptyList) {
  const std::vector<FeaturePoint> points = line({0, 1, 2});
  const std::vector<GeoPoint> places = {{0.0, 0.0}, {0.0, 0.001}};
  // Without a stop, each of these inputs would give a non-empty list, so an empty one here comes
  // from the deadline or the cancel flag.
  for (const CallDeadline& stop :
       {algorithm_test::past_deadline(), algorithm_test::cancelled_call()}) {
    EXPECT_TRUE(clustering_dbscan_neighbors(points, 1, stop, 1.0).empty());
    EXPECT_TRUE(clustering_kmeans(points, 2, 10, stop).empty());
    EXPECT_TRUE(cluster_geographic_dbscan(places, 1, stop, 500.0).empty());
  }
}

}  // namespace
}  // namespace feature_clustering_tests
}  // namespace tarnel::engine::algorithms
