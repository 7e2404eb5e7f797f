#include "engine/datatypes/vector_similarity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "engine/datatypes/vector_metric.h"

namespace tarnel::engine {
namespace {

// Σ term(a[i], b[i]) over blocks of eight components in two four-lane accumulators, then the
// tail one by one.
template <class Term>
float lane_sum(std::span<const float> a, std::span<const float> b, Term term) {
  const std::size_t n = std::min(a.size(), b.size());
  std::array<float, 4> low{};
  std::array<float, 4> high{};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    for (std::size_t k = 0; k < 4; ++k) {
      low[k] += term(a[i + k], b[i + k]);
      high[k] += term(a[i + 4 + k], b[i + 4 + k]);
    }
  }
  float sum = (low[0] + high[0]) + (low[1] + high[1]) + (low[2] + high[2]) + (low[3] + high[3]);
  for (; i < n; ++i) sum += term(a[i], b[i]);
  return sum;
}

float squared_difference(float x, float y) {
  const float d = x - y;
  return d * d;
}

float product(float x, float y) { return x * y; }

}  // namespace

float dot_product_f32(std::span<const float> a, std::span<const float> b) {
  return lane_sum(a, b, product);
}

float euclidean_similarity_f32(std::span<const float> a, std::span<const float> b) {
  return -std::sqrt(lane_sum(a, b, squared_difference));
}

float poincare_similarity_f32(std::span<const float> a, std::span<const float> b) {
  constexpr float kFloor = 1e-7f;
  const float su = dot_product_f32(a, a);
  const float sv = dot_product_f32(b, b);
  const float sd = lane_sum(a, b, squared_difference);
  // A NaN difference fails the comparison and takes the floor too.
  const float da = 1.0f - su;
  const float db = 1.0f - sv;
  const float fa = da > kFloor ? da : kFloor;
  const float fb = db > kFloor ? db : kFloor;
  float x = 1.0f + 2.0f * sd / (fa * fb);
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
  if (!(d > 0.0f)) return 0.0f;
  return dot_product_f32(query, stored) / d;
}

}  // namespace tarnel::engine
