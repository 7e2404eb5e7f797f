#pragma once
// The distances of the HNSW index (hnsw_index.h): lower is closer.
//
//   metric 0 (cosine)       1 - dot / (norm_a × norm_b); exactly 1 when that product is not above 0
//   metric 1 (dot product)  -dot
//   any other metric        the Euclidean distance (a Poincaré index ranks by it too; callers
//                           score the final hits with the true metric)
//
// The norms are the stored ones (for a query, the norm its caller computed). Every operation reads
// the vectors through a view of the embedding store's buffers.
//
// Pure functions; a view borrows the store's buffers, which must outlive it.

#include <cmath>
#include <cstdint>
#include <span>

#include "engine/datatypes/vector_lanes.h"
#include "engine/datatypes/vector_metric.h"

namespace tarnel::engine {

// The store's vectors as the index reads them: `dimension` floats a slot, slot-major, and one norm
// a slot. Slot s's vector starts `s × stride` floats into `vectors`; a stride of 0 is the dimension
// (vectors back to back). A store whose vectors live in the index's layer-0 rows is read through a
// view whose stride is the row's (embedding_store_vectors.h).
struct HnswVectorView {
  std::span<const float> vectors;
  std::span<const float> norms;
  std::uint64_t dimension = 0;
  std::uint8_t metric = 0;
  std::uint64_t stride = 0;

  [[nodiscard]] std::uint64_t step() const { return stride == 0 ? dimension : stride; }
  // How many slots have a whole vector.
  [[nodiscard]] std::uint64_t vector_count() const {
    if (dimension == 0 || vectors.size() < dimension) return 0;
    return (vectors.size() - dimension) / step() + 1;
  }
  // How many slots have both a whole vector and a norm.
  [[nodiscard]] std::uint64_t slot_count() const {
    const std::uint64_t whole = vector_count();
    return whole < norms.size() ? whole : norms.size();
  }
  // Requires: slot < slot_count().
  [[nodiscard]] std::span<const float> vector(std::uint32_t slot) const {
    return vectors.subspan(std::size_t{slot} * step(), dimension);
  }
};

// Where a search reads the stored slots' vectors and norms: slot s's vector is the `dimension`
// floats from `vectors + s × stride`, its norm `norms[s × norm_stride]`. The store's buffers
// (HnswVectorView) and the vectors layer 0 carries (hnsw_index.h) are both read so.
struct HnswRows {
  const float* vectors = nullptr;
  std::uint64_t stride = 0;
  const float* norms = nullptr;
  std::uint64_t norm_stride = 0;
  std::uint64_t dimension = 0;

  [[nodiscard]] static HnswRows of(const HnswVectorView& view) {
    return {view.vectors.data(), view.step(), view.norms.data(), 1, view.dimension};
  }
  [[nodiscard]] const float* row(std::uint32_t slot) const {
    return vectors + std::size_t{slot} * stride;
  }
  [[nodiscard]] float norm(std::uint32_t slot) const {
    return norms[std::size_t{slot} * norm_stride];
  }
};

// One answer of a search: a slot and its distance to the query.
struct HnswCandidate {
  std::uint32_t slot = 0;
  float distance = 0;
  friend bool operator==(const HnswCandidate&, const HnswCandidate&) = default;
};

// The three distance forms, for loops that choose the form once and inline it.
enum class HnswDistanceForm : std::uint8_t { Cosine, DotProduct, Euclidean };

[[nodiscard]] inline HnswDistanceForm hnsw_distance_form(std::uint8_t metric) {
  return metric == kMetricCosine       ? HnswDistanceForm::Cosine
         : metric == kMetricDotProduct ? HnswDistanceForm::DotProduct
                                       : HnswDistanceForm::Euclidean;
}

// Runs `run.template operator()<kForm>()` with the form of `metric`, so that a loop is compiled
// once a form with its distance inlined.
template <class Run>
[[gnu::always_inline]] inline auto hnsw_in_distance_form(std::uint8_t metric, Run&& run) {
  switch (hnsw_distance_form(metric)) {
    case HnswDistanceForm::Cosine:
      return run.template operator()<HnswDistanceForm::Cosine>();
    case HnswDistanceForm::DotProduct:
      return run.template operator()<HnswDistanceForm::DotProduct>();
    case HnswDistanceForm::Euclidean:
      break;
  }
  return run.template operator()<HnswDistanceForm::Euclidean>();
}

// The distance of `a` (norm `norm_a`) to `b` (norm `norm_b`) in the given form, with the metrics'
// own sums (vector_lanes.h): bit for bit what the functions below give. `kWide`: summed with
// lane_sum_wide (the same sums), for code compiled for AVX2.
template <HnswDistanceForm kForm, bool kWide = false>
[[nodiscard, gnu::always_inline]] inline float hnsw_form_distance(std::span<const float> a,
                                                                  float norm_a,
                                                                  std::span<const float> b,
                                                                  float norm_b) {
  const auto sum = [&](auto term) __attribute__((always_inline)) {
    if constexpr (kWide) {
      return vector_lanes::lane_sum_wide(a, b, term);
    } else {
      return vector_lanes::lane_sum(a, b, term);
    }
  };
  if constexpr (kForm == HnswDistanceForm::Cosine) {
    const float d = norm_a * norm_b;
    if (!(d > 0.0f)) return 1.0f;
    return 1.0f - sum(vector_lanes::Product{}) / d;
  } else if constexpr (kForm == HnswDistanceForm::DotProduct) {
    return -sum(vector_lanes::Product{});
  } else {
    return std::sqrt(sum(vector_lanes::SquaredDifference{}));
  }
}

// Whether the index's distances run in their form compiled for AVX2, which sums eight lanes a
// step (vector_lanes.h) and answers bit for bit what the other form does: on from the start where
// the processor has AVX2. hnsw_set_wide_sums turns it on or off for the whole process (tests
// compare the two forms with it) and answers whether it is now on: never on a processor without
// AVX2, nor where the form is not built (TARNEL_HNSW_WIDE_FORM 0: not x86-64).
#if defined(__x86_64__) && defined(__GNUC__)
#define TARNEL_HNSW_WIDE_FORM 1
#else
#define TARNEL_HNSW_WIDE_FORM 0
#endif
[[nodiscard]] bool hnsw_wide_sums();
bool hnsw_set_wide_sums(bool on);

// The distance of a query vector (with its norm) to a stored slot. Requires: slot < slot_count().
[[nodiscard]] float hnsw_query_distance(const HnswVectorView& view, std::span<const float> query,
                                        float query_norm, std::uint32_t slot);

// The distance between two stored slots. Requires: both below slot_count().
[[nodiscard]] float hnsw_slot_distance(const HnswVectorView& view, std::uint32_t a,
                                       std::uint32_t b);

}  // namespace tarnel::engine
