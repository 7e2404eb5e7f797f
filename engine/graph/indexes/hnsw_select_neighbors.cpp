#include "engine/graph/indexes/hnsw_select_neighbors.h"

#include <algorithm>

namespace tarnel::engine {

std::vector<std::uint32_t> hnsw_select_neighbors(const HnswVectorView& view, std::uint32_t slot,
                                                 std::span<const HnswCandidate> candidates,
                                                 std::uint64_t bound) {
  std::vector<HnswCandidate> sorted;
  sorted.reserve(candidates.size());
  for (const HnswCandidate& c : candidates) {
    if (c.slot != slot) sorted.push_back(c);
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.distance < b.distance; });
  std::vector<std::uint32_t> accepted;
  std::vector<std::uint32_t> set_aside;
  for (const HnswCandidate& c : sorted) {
    if (accepted.size() >= bound) break;
    const bool diverse = std::all_of(accepted.begin(), accepted.end(), [&](std::uint32_t a) {
      return c.distance < hnsw_slot_distance(view, c.slot, a);
    });
    (diverse ? accepted : set_aside).push_back(c.slot);
  }
  for (const std::uint32_t s : set_aside) {
    if (accepted.size() >= bound) break;
    accepted.push_back(s);
  }
  return accepted;
}

}  // namespace tarnel::engine
