/*
 * Scores a query or a stored slot against a stored slot, choosing the metric's form and the
 * summing width anew on each call. Both public distances unpack vectors and norms from the view
 * and go through one dispatcher, which reads a process-wide flag and enters the AVX2 or the plain
 * instance of one template.
 */
#include "engine/graph/indexes/hnsw_distance.h"

#include <atomic>

namespace tarnel::engine {
namespace {

bool processor_has_avx2() {
#if TARNEL_HNSW_WIDE_FORM
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

std::atomic<bool>& wide_sums_flag() {
  // Initialised on first use, so a distance computed during static initialisation still finds the
  // processor probed.
  static std::atomic<bool> on{processor_has_avx2()};
  return on;
}

// Forced inline so that the body takes its caller's target: inside distance_wide the sums are
// compiled for AVX2.
template <bool kWide>
[[gnu::always_inline]] inline float distance_with_sums(std::uint8_t metric,
                                                       std::span<const float> a, float norm_a,
                                                       std::span<const float> b, float norm_b) {
  switch (hnsw_distance_form(metric)) {
    case HnswDistanceForm::Cosine:
      return hnsw_form_distance<HnswDistanceForm::Cosine, kWide>(a, norm_a, b, norm_b);
    case HnswDistanceForm::DotProduct:
      return hnsw_form_distance<HnswDistanceForm::DotProduct, kWide>(a, norm_a, b, norm_b);
    case HnswDistanceForm::Euclidean:
      break;
  }
  return hnsw_form_distance<HnswDistanceForm::Euclidean, kWide>(a, norm_a, b, norm_b);
}

#if TARNEL_HNSW_WIDE_FORM
[[gnu::target("avx2")]] float distance_wide(std::uint8_t metric, std::span<const float> a,
                                            float norm_a, std::span<const float> b, float norm_b) {
  return distance_with_sums<true>(metric, a, norm_a, b, norm_b);
}
#endif

float distance_in_form(std::uint8_t metric, std::span<const float> a, float norm_a,
                       std::span<const float> b, float norm_b) {
#if TARNEL_HNSW_WIDE_FORM
  if (hnsw_wide_sums()) return distance_wide(metric, a, norm_a, b, norm_b);
#endif
  return distance_with_sums<false>(metric, a, norm_a, b, norm_b);
}

}  // namespace

// Relaxed order is enough: the flag publishes no other data, and either value leads to the same
// distances.
bool hnsw_wide_sums() { return wide_sums_flag().load(std::memory_order_relaxed); }

bool hnsw_set_wide_sums(bool on) {
  const bool can = on && processor_has_avx2();
  wide_sums_flag().store(can, std::memory_order_relaxed);
  return can;
}

float hnsw_query_distance(const HnswVectorView& view, std::span<const float> query,
                          float query_norm, std::uint32_t slot) {
  // The slot goes unchecked: with dimension 3 and stride 0, slot 2 reads floats 6 to 8 and
  // norms[2].
  return distance_in_form(view.metric, query, query_norm, view.vector(slot), view.norms[slot]);
}

float hnsw_slot_distance(const HnswVectorView& view, std::uint32_t a, std::uint32_t b) {
  return distance_in_form(view.metric, view.vector(a), view.norms[a], view.vector(b),
                          view.norms[b]);
}

}  // namespace tarnel::engine
