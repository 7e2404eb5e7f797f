/*
 * Scores a query against stored vectors so that a larger result means a closer match, which is why
 * the two distances are negated. Preparing a query yields either a kernel or, for cosine, the
 * query's norm, and scoring branches on whether the kernel is null. The sums all go through
 * lane_sum, which fixes their order of addition.
 */
#include "engine/datatypes/vector_similarity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "engine/datatypes/vector_lanes.h"
#include "engine/datatypes/vector_metric.h"

namespace tarnel::engine {

float dot_product_f32(std::span<const float> a, std::span<const float> b) {
  return vector_lanes::lane_sum(a, b, vector_lanes::Product{});
}

float euclidean_similarity_f32(std::span<const float> a, std::span<const float> b) {
  return -std::sqrt(vector_lanes::lane_sum(a, b, vector_lanes::SquaredDifference{}));
}

float poincare_similarity_f32(std::span<const float> a, std::span<const float> b) {
  constexpr float kFloor = 1e-7f;
  const float su = dot_product_f32(a, a);
  const float sv = dot_product_f32(b, b);
  const float sd = vector_lanes::lane_sum(a, b, vector_lanes::SquaredDifference{});
  // A NaN difference fails the comparison and takes the floor too.
  const float da = 1.0f - su;
  const float db = 1.0f - sv;
  // The floor keeps the divisor positive for points on or outside the unit ball: a squared norm of
  // 1.5 gives -0.5, which becomes 1e-7.
  const float fa = da > kFloor ? da : kFloor;
  const float fb = db > kFloor ? db : kFloor;
  float x = 1.0f + 2.0f * sd / (fa * fb);
  // Negated so that NaN becomes 1 as well; the square root below then has no negative argument,
  // and x = 1 scores zero.
  if (!(x >= 1.0f)) x = 1.0f;
  return -std::log(x + std::sqrt(x * x - 1.0f));
}

PreparedVectorQuery vector_metric_prepare(std::uint8_t metric, std::span<const float> query) {
  switch (metric) {
    case kMetricDotProduct:
      return {1, 0, &dot_product_f32};
    case kMetricEuclidean:
      return {1, 0, &euclidean_similarity_f32};
    case kMetricPoincare:
      return {1, 0, &poincare_similarity_f32};
    default:
      return {kMetricCosine, std::sqrt(dot_product_f32(query, query)), nullptr};
  }
}

float vector_metric_score(const PreparedVectorQuery& prepared, std::span<const float> query,
                          std::span<const float> stored, float stored_norm) {
  if (prepared.kernel != nullptr) return prepared.kernel(query, stored);
  const float d = stored_norm * prepared.query_norm;
  // A zero norm and a NaN product both end here, before the division.
  if (!(d > 0.0f)) return 0.0f;
  return dot_product_f32(query, stored) / d;
}

}  // namespace tarnel::engine
