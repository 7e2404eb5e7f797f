#pragma once
// The summation kernel of the vector metrics (vector_similarity.h), in a header so that hot loops
// elsewhere (the HNSW index's searches) can inline it and still sum in exactly the same order.
//
// Σ term(a[i], b[i]) runs over blocks of eight components in two four-lane accumulators, then the
// tail one by one. Accumulator lane k of `low` takes components 8j + k, lane k of `high`
// components 8j + 4 + k, in ascending j; the lanes are then added as
// (low0 + high0) + (low1 + high1) + (low2 + high2) + (low3 + high3). That order is fixed: stored
// HNSW graphs were built with these sums, so every result must stay bit for bit the same.
//
// lane_sum_wide is the same sum with the two accumulators as one vector of eight lanes (lane k is
// low k, lane 4 + k is high k), added in the same order: equal bit for bit. It is for functions
// compiled for a target with 256-bit registers (AVX2), where a step is one load, one term and one
// add; elsewhere the compiler splits the wide vector through memory and lane_sum is much faster.
//
// Pure inline functions.

#include <algorithm>
#include <cstddef>
#include <span>

namespace tarnel::engine::vector_lanes {

// Four lanes of floats: each lane's arithmetic is the IEEE single-precision operation a scalar
// float would do, so a vector of four accumulators sums exactly like four scalar ones. The
// compiler maps it to the target's SIMD registers (SSE on x86-64, NEON on AArch64) or splits it
// into scalars where there are none.
using Lanes = float __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Lanes load_lanes(const float* p) {
  Lanes v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// The per-component terms, as types so that each instantiation of lane_sum inlines its term and
// the loop runs on whole lanes.
struct Product {
  static constexpr bool kDifference = false;
  template <class T>
  T operator()(T x, T y) const {
    return x * y;
  }
};
struct SquaredDifference {
  static constexpr bool kDifference = true;
  template <class T>
  T operator()(T x, T y) const {
    const T d = x - y;
    return d * d;
  }
};

template <class Term>
[[gnu::always_inline]] inline float lane_sum(std::span<const float> a, std::span<const float> b,
                                             Term term) {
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

// The term is written out here rather than called, so that no function takes or returns a wide
// vector (whose passing convention differs between targets).
template <class Term>
[[gnu::always_inline]] inline float lane_sum_wide(std::span<const float> a,
                                                  std::span<const float> b, Term term) {
  using WideLanes = float __attribute__((vector_size(32)));
  const std::size_t n = std::min(a.size(), b.size());
  const float* pa = a.data();
  const float* pb = b.data();
  WideLanes lanes{};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    WideLanes x;
    WideLanes y;
    __builtin_memcpy(&x, pa + i, sizeof x);
    __builtin_memcpy(&y, pb + i, sizeof y);
    if constexpr (Term::kDifference) {
      const WideLanes d = x - y;
      lanes += d * d;
    } else {
      lanes += x * y;
    }
  }
  float sum =
      (lanes[0] + lanes[4]) + (lanes[1] + lanes[5]) + (lanes[2] + lanes[6]) + (lanes[3] + lanes[7]);
  for (; i < n; ++i) sum += term(pa[i], pb[i]);
  return sum;
}

}  // namespace tarnel::engine::vector_lanes
