/*
 * Picks the slots that a slot keeps as neighbours, and scores one slot against a list of others.
 * Each public entry point asks hnsw_wide_sums which wrapper to call; the wrapper fixes kWide, and
 * hnsw_in_distance_form turns the metric byte into a compile-time kForm, so the inner loops test
 * neither. The templates are forced inline so that their bodies are compiled inside the wrapper,
 * the wide ones under its avx2 target. The rows are only read, and no state outlives a call.
 */
#include "engine/graph/indexes/hnsw_select_neighbors.h"

#include <algorithm>

#include "engine/graph/indexes/hnsw_distance_batch.h"

namespace tarnel::engine {
namespace hnsw_select_neighbors_detail {

// The distances of a candidate to the slots accepted before it are scored four at a time
// (hnsw_distance_batch.h), each bit for bit the distance hnsw_slot_distance gives; a batch past the
// first accepted slot that is not farther than the candidate's own distance changes nothing but
// time. Pruning a full list scores every pair of its slots, which is most of a build's distances.
constexpr std::size_t kBatch = 4;

// Whether `candidate` is strictly nearer to the slot (`distance`) than to every slot of
// `accepted`.
template <HnswDistanceForm kForm, bool kWide>
[[gnu::always_inline]] inline bool diverse(const HnswRows& rows, std::uint32_t candidate,
                                           float distance,
                                           const std::vector<std::uint32_t>& accepted) {
  // The candidate's vector and norm are fetched once, as every comparison below reuses them. With
  // nothing accepted yet neither loop runs and the answer is true, so the nearest candidate is
  // accepted whenever the bound is above 0.
  const std::span<const float> vector(rows.row(candidate), rows.dimension);
  const float norm = rows.norm(candidate);
  std::size_t i = 0;
  for (; i + kBatch <= accepted.size(); i += kBatch) {
    float to[kBatch];
    hnsw_form_distances<kForm, kWide, kBatch>(rows, vector, norm, accepted.data() + i, to);
    for (const float d : to) {
      // A tie rejects: a candidate at 0.5 from the slot and 0.5 from an accepted one is set aside.
      // Written as a negated less-than, the test also rejects when either distance is NaN.
      if (!(distance < d)) return false;
    }
  }
  // Takes the up to three accepted slots left over from the batches: of six, four are scored
  // together and two here.
  for (; i < accepted.size(); ++i) {
    const std::uint32_t a = accepted[i];
    const float d =
        hnsw_form_distance<kForm, kWide>(vector, norm, {rows.row(a), rows.dimension}, rows.norm(a));
    if (!(distance < d)) return false;
  }
  return true;
}

// For example, with bound 3 take A at 1, B at 2 and C at 3 from the slot, B being 1.5 and C 5 from
// A. A is accepted, B is set aside since 2 is not below 1.5, C is accepted since 3 is below 5, and
// B then fills the last place. The result is A, C, B, so it is not sorted by distance.
template <HnswDistanceForm kForm, bool kWide>
[[gnu::always_inline]] inline std::vector<std::uint32_t> select_in_form(
    const HnswRows& rows, std::uint32_t slot, std::span<const HnswCandidate> candidates,
    std::uint64_t bound) {
  std::vector<HnswCandidate> sorted;
  sorted.reserve(candidates.size());
  for (const HnswCandidate& c : candidates) {
    // A slot must not become its own neighbour, so it is dropped before the walk.
    if (c.slot != slot) sorted.push_back(c);
  }
  // The sort must be stable: only distances are compared, and the order of equal ones decides
  // which is accepted first.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.distance < b.distance; });
  std::vector<std::uint32_t> accepted;
  std::vector<std::uint32_t> set_aside;
  for (const HnswCandidate& c : sorted) {
    if (accepted.size() >= bound) break;
    // The distance given with the candidate is used as it stands, so it must have been measured
    // under the same metric as the rows are scored with here.
    const bool kept = diverse<kForm, kWide>(rows, c.slot, c.distance, accepted);
    (kept ? accepted : set_aside).push_back(c.slot);
  }
  // The set-aside slots are already nearest first, because the walk met them in that order. A
  // bound of 0 stops both loops at once and gives an empty list.
  for (const std::uint32_t s : set_aside) {
    if (accepted.size() >= bound) break;
    accepted.push_back(s);
  }
  return accepted;
}

// Writes out[i] for slots[i], so `out` needs room for slots.size() floats; an empty list writes
// nothing. Ten slots make two batches for out[0] to out[7], and the last loop fills out[8] and
// out[9].
template <HnswDistanceForm kForm, bool kWide>
[[gnu::always_inline]] inline void distances_in_form(const HnswRows& rows, std::uint32_t slot,
                                                     std::span<const std::uint32_t> slots,
                                                     float* out) {
  const std::span<const float> vector(rows.row(slot), rows.dimension);
  const float norm = rows.norm(slot);
  std::size_t i = 0;
  for (; i + kBatch <= slots.size(); i += kBatch) {
    hnsw_form_distances<kForm, kWide, kBatch>(rows, vector, norm, slots.data() + i, out + i);
  }
  for (; i < slots.size(); ++i) {
    out[i] = hnsw_form_distance<kForm, kWide>(vector, norm, {rows.row(slots[i]), rows.dimension},
                                              rows.norm(slots[i]));
  }
}

template <bool kWide>
[[gnu::always_inline]] inline std::vector<std::uint32_t> select_with_sums(
    const HnswRows& rows, std::uint8_t metric, std::uint32_t slot,
    std::span<const HnswCandidate> candidates, std::uint64_t bound) {
  // The lambda must be inlined as well: compiled as a function of its own, its body would not take
  // on the avx2 target of select_wide.
  return hnsw_in_distance_form(
      metric, [&]<HnswDistanceForm kForm>() __attribute__((always_inline)) {
        return select_in_form<kForm, kWide>(rows, slot, candidates, bound);
      });
}

template <bool kWide>
[[gnu::always_inline]] inline void distances_with_sums(const HnswRows& rows, std::uint8_t metric,
                                                       std::uint32_t slot,
                                                       std::span<const std::uint32_t> slots,
                                                       float* out) {
  hnsw_in_distance_form(
      metric, [&]<HnswDistanceForm kForm>() __attribute__((always_inline)) {
        distances_in_form<kForm, kWide>(rows, slot, slots, out);
      });
}

// Built for the default target, so it is there on every platform and serves whenever the wide form
// is not compiled in or not chosen.
std::vector<std::uint32_t> select_narrow(const HnswRows& rows, std::uint8_t metric,
                                         std::uint32_t slot,
                                         std::span<const HnswCandidate> candidates,
                                         std::uint64_t bound) {
  return select_with_sums<false>(rows, metric, slot, candidates, bound);
}

void distances_narrow(const HnswRows& rows, std::uint8_t metric, std::uint32_t slot,
                      std::span<const std::uint32_t> slots, float* out) {
  distances_with_sums<false>(rows, metric, slot, slots, out);
}

#if TARNEL_HNSW_WIDE_FORM
// Holds AVX2 instructions, which fault on a processor without them, so it may be called only after
// hnsw_wide_sums has said yes.
[[gnu::target("avx2")]] std::vector<std::uint32_t> select_wide(
    const HnswRows& rows, std::uint8_t metric, std::uint32_t slot,
    std::span<const HnswCandidate> candidates, std::uint64_t bound) {
  return select_with_sums<true>(rows, metric, slot, candidates, bound);
}

[[gnu::target("avx2")]] void distances_wide(const HnswRows& rows, std::uint8_t metric,
                                            std::uint32_t slot,
                                            std::span<const std::uint32_t> slots, float* out) {
  distances_with_sums<true>(rows, metric, slot, slots, out);
}
#endif

}  // namespace hnsw_select_neighbors_detail

std::vector<std::uint32_t> hnsw_select_neighbors(const HnswRows& rows, std::uint8_t metric,
                                                 std::uint32_t slot,
                                                 std::span<const HnswCandidate> candidates,
                                                 std::uint64_t bound) {
  using namespace hnsw_select_neighbors_detail;
#if TARNEL_HNSW_WIDE_FORM
  if (hnsw_wide_sums()) return select_wide(rows, metric, slot, candidates, bound);
#endif
  return select_narrow(rows, metric, slot, candidates, bound);
}

std::vector<std::uint32_t> hnsw_select_neighbors(const HnswVectorView& view, std::uint32_t slot,
                                                 std::span<const HnswCandidate> candidates,
                                                 std::uint64_t bound) {
  return hnsw_select_neighbors(HnswRows::of(view), view.metric, slot, candidates, bound);
}

void hnsw_slot_distances(const HnswRows& rows, std::uint8_t metric, std::uint32_t slot,
                         std::span<const std::uint32_t> slots, float* out) {
  using namespace hnsw_select_neighbors_detail;
#if TARNEL_HNSW_WIDE_FORM
  // The same choice as in hnsw_select_neighbors, so both entry points score with the same sums on
  // a given machine.
  if (hnsw_wide_sums()) {
    distances_wide(rows, metric, slot, slots, out);
    return;
  }
#endif
  distances_narrow(rows, metric, slot, slots, out);
}

}  // namespace tarnel::engine
