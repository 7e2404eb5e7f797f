#pragma once
// Several HNSW distances from one query at once (hnsw_distance.h), each bit for bit what
// hnsw_form_distance gives on its own.
//
// One distance is a chain of dependent additions (vector_lanes.h fixes the order every sum is
// added in), so on its own it waits for the adder at every block of eight components. Scoring
// kCount slots side by side keeps kCount such chains in flight, each in its own accumulators and
// in its own fixed order, and reads each block of the query once for all of them.
//
// Pure inline functions, for loops compiled for the target they run on (the wide form for AVX2).

#include <cmath>
#include <cstddef>

#include "engine/datatypes/vector_lanes.h"
#include "engine/graph/indexes/hnsw_distance.h"

namespace tarnel::engine {

// The sums Σ term(query[i], rows[k][i]) over `n` components for k below kCount, into `sums`: each
// lane_sum (kWide false) or lane_sum_wide (kWide true) of its row, bit for bit.
template <std::size_t kCount, bool kWide, class Term>
[[gnu::always_inline]] inline void hnsw_lane_sums(const float* query, const float* const* rows,
                                                  std::size_t n, Term term, float* sums) {
  std::size_t i = 0;
  if constexpr (kWide) {
    using WideLanes = float __attribute__((vector_size(32)));
    WideLanes lanes[kCount] = {};
    for (; i + 8 <= n; i += 8) {
      WideLanes x;
      __builtin_memcpy(&x, query + i, sizeof x);
#pragma GCC unroll 16
      for (std::size_t k = 0; k < kCount; ++k) {
        WideLanes y;
        __builtin_memcpy(&y, rows[k] + i, sizeof y);
        if constexpr (Term::kDifference) {
          const WideLanes d = x - y;
          lanes[k] += d * d;
        } else {
          lanes[k] += x * y;
        }
      }
    }
    if constexpr (kCount == 4) {
      // The same additions four rows at a time: h[k] holds row k's pairs (lane j + lane 4 + j),
      // turned so that t[j] holds pair j of the four rows, which are then added in pair order.
      using Quad = float __attribute__((vector_size(16)));
      Quad h[4];
      for (std::size_t k = 0; k < 4; ++k) {
        h[k] = __builtin_shufflevector(lanes[k], lanes[k], 0, 1, 2, 3) +
               __builtin_shufflevector(lanes[k], lanes[k], 4, 5, 6, 7);
      }
      const Quad a = __builtin_shufflevector(h[0], h[1], 0, 4, 1, 5);
      const Quad b = __builtin_shufflevector(h[2], h[3], 0, 4, 1, 5);
      const Quad c = __builtin_shufflevector(h[0], h[1], 2, 6, 3, 7);
      const Quad d = __builtin_shufflevector(h[2], h[3], 2, 6, 3, 7);
      const Quad t0 = __builtin_shufflevector(a, b, 0, 1, 4, 5);
      const Quad t1 = __builtin_shufflevector(a, b, 2, 3, 6, 7);
      const Quad t2 = __builtin_shufflevector(c, d, 0, 1, 4, 5);
      const Quad t3 = __builtin_shufflevector(c, d, 2, 3, 6, 7);
      const Quad total = ((t0 + t1) + t2) + t3;
      __builtin_memcpy(sums, &total, sizeof total);
    } else {
      for (std::size_t k = 0; k < kCount; ++k) {
        const WideLanes& l = lanes[k];
        sums[k] = (l[0] + l[4]) + (l[1] + l[5]) + (l[2] + l[6]) + (l[3] + l[7]);
      }
    }
  } else {
    using vector_lanes::Lanes;
    Lanes low[kCount] = {};
    Lanes high[kCount] = {};
    for (; i + 8 <= n; i += 8) {
      const Lanes x_low = vector_lanes::load_lanes(query + i);
      const Lanes x_high = vector_lanes::load_lanes(query + i + 4);
#pragma GCC unroll 16
      for (std::size_t k = 0; k < kCount; ++k) {
        low[k] += term(x_low, vector_lanes::load_lanes(rows[k] + i));
        high[k] += term(x_high, vector_lanes::load_lanes(rows[k] + i + 4));
      }
    }
    for (std::size_t k = 0; k < kCount; ++k) {
      sums[k] = (low[k][0] + high[k][0]) + (low[k][1] + high[k][1]) + (low[k][2] + high[k][2]) +
                (low[k][3] + high[k][3]);
    }
  }
  for (std::size_t k = 0; k < kCount; ++k) {
    for (std::size_t j = i; j < n; ++j) sums[k] += term(query[j], rows[k][j]);
  }
}

// The distances of `query` (norm `query_norm`) to the stored slots `slots[0..kCount)` of `rows`,
// into `out`: each hnsw_form_distance<kForm, kWide> of its slot, bit for bit. Requires: every slot
// held by the rows, and the query as long as the rows' vectors.
template <HnswDistanceForm kForm, bool kWide, std::size_t kCount>
[[gnu::always_inline]] inline void hnsw_form_distances(const HnswRows& rows,
                                                       std::span<const float> query,
                                                       float query_norm, const std::uint32_t* slots,
                                                       float* out) {
  const float* vectors[kCount];
  for (std::size_t k = 0; k < kCount; ++k) vectors[k] = rows.row(slots[k]);
  const std::size_t n = std::min<std::size_t>(query.size(), rows.dimension);
  if constexpr (kForm == HnswDistanceForm::Euclidean) {
    hnsw_lane_sums<kCount, kWide>(query.data(), vectors, n, vector_lanes::SquaredDifference{}, out);
    for (std::size_t k = 0; k < kCount; ++k) out[k] = std::sqrt(out[k]);
  } else {
    hnsw_lane_sums<kCount, kWide>(query.data(), vectors, n, vector_lanes::Product{}, out);
    for (std::size_t k = 0; k < kCount; ++k) {
      if constexpr (kForm == HnswDistanceForm::Cosine) {
        const float d = query_norm * rows.norm(slots[k]);
        out[k] = d > 0.0f ? 1.0f - out[k] / d : 1.0f;
      } else {
        out[k] = -out[k];
      }
    }
  }
}

// The same over the store's buffers. Requires: every slot below view.slot_count().
template <HnswDistanceForm kForm, bool kWide, std::size_t kCount>
[[gnu::always_inline]] inline void hnsw_form_distances(const HnswVectorView& view,
                                                       std::span<const float> query,
                                                       float query_norm, const std::uint32_t* slots,
                                                       float* out) {
  hnsw_form_distances<kForm, kWide, kCount>(HnswRows::of(view), query, query_norm, slots, out);
}

}  // namespace tarnel::engine
