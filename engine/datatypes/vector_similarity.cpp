#include "engine/datatypes/vector_similarity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "engine/datatypes/vector_metric.h"

namespace tarnel::engine {
namespace {

// Four lanes of floats: each lane's arithmetic is the IEEE single-precision operation a scalar
// float would do, so a vector of four accumulators sums exactly like four scalar ones. The
// compiler maps it to the target's SIMD registers (SSE on x86-64, NEON on AArch64) or splits it
// into scalars where there are none.
using Lanes = float __attribute__((vector_size(16)));

Lanes load_lanes(const float* p) {
  Lanes v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// The per-component terms, as types so that each instantiation of lane_sum inlines its term and
// the loop runs on whole lanes.
struct Product {
  template <class T>
  T operator()(T x, T y) const {
    return x * y;
  }
};
struct SquaredDifference {
  template <class T>
  T operator()(T x, T y) const {
    const T d = x - y;
    return d * d;
  }
};

// Σ term(a[i], b[i]) over blocks of eight components in two four-lane accumulators, then the
// tail one by one. Accumulator lane k of `low` takes components 8j + k, lane k of `high`
// components 8j + 4 + k, in ascending j; the lanes are then added as
// (low0 + high0) + (low1 + high1) + (low2 + high2) + (low3 + high3). That order is fixed: stored
// HNSW graphs were built with these sums, so every result must stay bit for bit the same.
template <class Term>
float lane_sum(std::span<const float> a, std::span<const float> b, Term term) {
  const std::size_t n = std::min(a.size(), b.size());
  const float* pa = a.data();
  const float* pb = b.data();
  Lanes low{};
  Lanes high{};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    low += term(load_lanes(pa + i), load_lanes(pb + i));
    high += term(load_lanes(pa + i + 4), load_lanes(pb + i + 4));
  }
  float sum = (low[0] + high[0]) + (low[1] + high[1]) + (low[2] + high[2]) + (low[3] + high[3]);
  for (; i < n; ++i) sum += term(pa[i], pb[i]);
  return sum;
}

}  // namespace

float dot_product_f32(std::span<const float> a, std::span<const float> b) {
  return lane_sum(a, b, Product{});
}

float euclidean_similarity_f32(std::span<const float> a, std::span<const float> b) {
  return -std::sqrt(lane_sum(a, b, SquaredDifference{}));
}

float poincare_similarity_f32(std::span<const float> a, std::span<const float> b) {
  constexpr float kFloor = 1e-7f;
  const float su = dot_product_f32(a, a);
  const float sv = dot_product_f32(b, b);
  const float sd = lane_sum(a, b, SquaredDifference{});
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
