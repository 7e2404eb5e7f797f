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
  const std::span<const float> vector(rows.row(candidate), rows.dimension);
  const float norm = rows.norm(candidate);
  std::size_t i = 0;
  for (; i + kBatch <= accepted.size(); i += kBatch) {
    float to[kBatch];
    hnsw_form_distances<kForm, kWide, kBatch>(rows, vector, norm, accepted.data() + i, to);
    for (const float d : to) {
      if (!(distance < d)) return false;
    }
  }
  for (; i < accepted.size(); ++i) {
    const std::uint32_t a = accepted[i];
    const float d =
        hnsw_form_distance<kForm, kWide>(vector, norm, {rows.row(a), rows.dimension}, rows.norm(a));
    if (!(distance < d)) return false;
  }
  return true;
}

template <HnswDistanceForm kForm, bool kWide>
[[gnu::always_inline]] inline std::vector<std::uint32_t> select_in_form(
    const HnswVectorView& view, std::uint32_t slot, std::span<const HnswCandidate> candidates,
    std::uint64_t bound) {
  std::vector<HnswCandidate> sorted;
  sorted.reserve(candidates.size());
  for (const HnswCandidate& c : candidates) {
    if (c.slot != slot) sorted.push_back(c);
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.distance < b.distance; });
  const HnswRows rows = HnswRows::of(view);
  std::vector<std::uint32_t> accepted;
  std::vector<std::uint32_t> set_aside;
  for (const HnswCandidate& c : sorted) {
    if (accepted.size() >= bound) break;
    const bool kept = diverse<kForm, kWide>(rows, c.slot, c.distance, accepted);
    (kept ? accepted : set_aside).push_back(c.slot);
  }
  for (const std::uint32_t s : set_aside) {
    if (accepted.size() >= bound) break;
    accepted.push_back(s);
  }
  return accepted;
}

template <bool kWide>
[[gnu::always_inline]] inline std::vector<std::uint32_t> select_with_sums(
    const HnswVectorView& view, std::uint32_t slot, std::span<const HnswCandidate> candidates,
    std::uint64_t bound) {
  switch (hnsw_distance_form(view.metric)) {
    case HnswDistanceForm::Cosine:
      return select_in_form<HnswDistanceForm::Cosine, kWide>(view, slot, candidates, bound);
    case HnswDistanceForm::DotProduct:
      return select_in_form<HnswDistanceForm::DotProduct, kWide>(view, slot, candidates, bound);
    case HnswDistanceForm::Euclidean:
      break;
  }
  return select_in_form<HnswDistanceForm::Euclidean, kWide>(view, slot, candidates, bound);
}

std::vector<std::uint32_t> select_narrow(const HnswVectorView& view, std::uint32_t slot,
                                         std::span<const HnswCandidate> candidates,
                                         std::uint64_t bound) {
  return select_with_sums<false>(view, slot, candidates, bound);
}

#if TARNEL_HNSW_WIDE_FORM
[[gnu::target("avx2")]] std::vector<std::uint32_t> select_wide(
    const HnswVectorView& view, std::uint32_t slot, std::span<const HnswCandidate> candidates,
    std::uint64_t bound) {
  return select_with_sums<true>(view, slot, candidates, bound);
}
#endif

}  // namespace hnsw_select_neighbors_detail

std::vector<std::uint32_t> hnsw_select_neighbors(const HnswVectorView& view, std::uint32_t slot,
                                                 std::span<const HnswCandidate> candidates,
                                                 std::uint64_t bound) {
  using namespace hnsw_select_neighbors_detail;
#if TARNEL_HNSW_WIDE_FORM
  if (hnsw_wide_sums()) return select_wide(view, slot, candidates, bound);
#endif
  return select_narrow(view, slot, candidates, bound);
}

}  // namespace tarnel::engine
