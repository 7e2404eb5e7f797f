#include "engine/graph/indexes/hnsw_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <unordered_set>

namespace tarnel::engine {
namespace {

struct MultiplicativeHash {
  std::size_t operator()(std::uint32_t v) const {
    return static_cast<std::size_t>((v * 0x9E3779B97F4A7C15ULL) >> 16);
  }
};

struct Nearer {
  bool operator()(const HnswCandidate& a, const HnswCandidate& b) const {
    return a.distance > b.distance;
  }
};
struct Farther {
  bool operator()(const HnswCandidate& a, const HnswCandidate& b) const {
    return a.distance < b.distance;
  }
};

template <class Distance>
std::vector<HnswCandidate> search_layer(const HnswLayers& neighbors, std::uint64_t slot_count,
                                        std::span<const std::uint32_t> entries, std::uint64_t ef,
                                        std::uint64_t layer, const HnswVectorView& view,
                                        Distance distance) {
  const std::uint64_t reachable =
      std::min({slot_count, view.slot_count(), static_cast<std::uint64_t>(neighbors.size())});
  std::unordered_set<std::uint32_t, MultiplicativeHash> visited;
  visited.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(ef, 1u << 16)) * 4);
  std::priority_queue<HnswCandidate, std::vector<HnswCandidate>, Nearer> open;
  std::priority_queue<HnswCandidate, std::vector<HnswCandidate>, Farther> kept;

  for (const std::uint32_t e : entries) {
    if (e >= reachable || !visited.insert(e).second) continue;
    const HnswCandidate c{e, distance(e)};
    open.push(c);
    kept.push(c);
  }
  while (kept.size() > ef) kept.pop();

  const auto farthest = [&] {
    return kept.empty() ? std::numeric_limits<float>::infinity() : kept.top().distance;
  };
  while (!open.empty()) {
    const HnswCandidate c = open.top();
    open.pop();
    if (c.distance > farthest() && kept.size() >= ef) break;
    if (c.slot >= reachable || neighbors[c.slot].size() <= layer) continue;
    for (const std::uint32_t n : neighbors[c.slot][layer]) {
      if (n >= reachable || !visited.insert(n).second) continue;
      const float d = distance(n);
      if (d < farthest() || kept.size() < ef) {
        open.push({n, d});
        kept.push({n, d});
        if (kept.size() > ef) kept.pop();
      }
    }
  }
  std::vector<HnswCandidate> out;
  out.reserve(kept.size());
  while (!kept.empty()) {
    out.push_back(kept.top());
    kept.pop();
  }
  return out;
}

}  // namespace

std::vector<HnswCandidate> hnsw_search_layer(const HnswLayers& neighbors, std::uint64_t slot_count,
                                             std::uint32_t entry, std::uint64_t ef,
                                             std::uint64_t layer, const HnswVectorView& view,
                                             std::span<const float> query, float query_norm) {
  const std::uint32_t entries[] = {entry};
  return search_layer(neighbors, slot_count, entries, ef, layer, view, [&](std::uint32_t s) {
    return hnsw_query_distance(view, query, query_norm, s);
  });
}

std::vector<HnswCandidate> hnsw_search_layer_multi(
    const HnswLayers& neighbors, std::uint64_t slot_count, std::span<const std::uint32_t> entries,
    std::uint64_t ef, std::uint64_t layer, const HnswVectorView& view, std::uint32_t query) {
  return search_layer(neighbors, slot_count, entries, ef, layer, view,
                      [&](std::uint32_t s) { return hnsw_slot_distance(view, query, s); });
}

namespace {

// Nearer first; a NaN distance after every number and equal to another NaN, so that the order is
// a strict weak order whatever the distances.
bool nearer(const HnswCandidate& a, const HnswCandidate& b) {
  const bool a_nan = std::isnan(a.distance);
  const bool b_nan = std::isnan(b.distance);
  if (a_nan || b_nan) return !a_nan && b_nan;
  return a.distance < b.distance;
}

}  // namespace

std::vector<HnswCandidate> hnsw_knn_search(const HnswIndex& index, std::span<const float> query,
                                           std::uint64_t k,
                                           std::optional<std::uint64_t> override_ef,
                                           float query_norm, const HnswVectorView& view) {
  if (k == 0 || index.node_count == 0 || !index.entry_point) return {};
  const std::uint64_t ef = std::max(override_ef.value_or(index.ef_search), k);
  std::uint32_t current = *index.entry_point;
  for (std::uint64_t layer = index.max_level; layer >= 1; --layer) {
    const auto found = hnsw_search_layer(index.layers, index.node_count, current, 1, layer, view,
                                         query, query_norm);
    if (!found.empty()) {
      current = std::min_element(found.begin(), found.end(), nearer)->slot;
    }
  }
  auto found =
      hnsw_search_layer(index.layers, index.node_count, current, ef, 0, view, query, query_norm);
  std::stable_sort(found.begin(), found.end(), nearer);
  if (found.size() > k) found.resize(k);
  return found;
}

}  // namespace tarnel::engine
