#include "engine/graph/cypher/exec/retrieval/vector_hits.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/graph/indexes/hnsw_search.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::size_t kInsertionSortMax = 20;

// Nearer first; a NaN distance after every number, and equal to another NaN.
bool nearer(const HnswCandidate& a, const HnswCandidate& b) {
  const bool a_nan = std::isnan(a.distance);
  const bool b_nan = std::isnan(b.distance);
  if (a_nan || b_nan) return !a_nan && b_nan;
  return a.distance < b.distance;
}

void insertion_sort(std::vector<VectorHit>& hits, std::size_t from, std::size_t to) {
  for (std::size_t i = from + 1; i < to; ++i) {
    VectorHit hit = hits[i];
    std::size_t j = i;
    for (; j > from && vector_hit_before(hit, hits[j - 1]); --j) hits[j] = hits[j - 1];
    hits[j] = hit;
  }
}

// Sorts [from, to) of `hits` with `scratch` of the same size; stable: on a tie the left run wins.
void merge_sort(std::vector<VectorHit>& hits, std::vector<VectorHit>& scratch, std::size_t from,
                std::size_t to) {
  if (to - from <= 1) return;
  const std::size_t middle = from + (to - from) / 2;
  merge_sort(hits, scratch, from, middle);
  merge_sort(hits, scratch, middle, to);
  std::size_t left = from, right = middle, out = from;
  while (left < middle && right < to) {
    scratch[out++] = vector_hit_before(hits[right], hits[left]) ? hits[right++] : hits[left++];
  }
  while (left < middle) scratch[out++] = hits[left++];
  while (right < to) scratch[out++] = hits[right++];
  std::copy(scratch.begin() + static_cast<std::ptrdiff_t>(from),
            scratch.begin() + static_cast<std::ptrdiff_t>(to),
            hits.begin() + static_cast<std::ptrdiff_t>(from));
}

}  // namespace

std::vector<HnswCandidate> hnsw_search(const HnswIndex& index, std::span<const float> query,
                                       std::uint64_t k, std::uint64_t ef, float query_norm,
                                       const HnswVectorView& view) {
  if (k == 0 || index.node_count == 0 || !index.entry_point) return {};
  std::uint32_t current = *index.entry_point;
  for (std::uint64_t layer = index.max_level; layer >= 1; --layer) {
    const std::vector<HnswCandidate> found = hnsw_search_layer(
        index.layers, index.node_count, current, 1, layer, view, query, query_norm);
    if (found.empty()) continue;
    const HnswCandidate* best = &found.front();
    for (const HnswCandidate& candidate : found) {
      if (nearer(candidate, *best)) best = &candidate;
    }
    current = best->slot;
  }
  std::vector<HnswCandidate> found = hnsw_search_layer(index.layers, index.node_count, current,
                                                       std::max(ef, k), 0, view, query, query_norm);
  if (found.size() <= kInsertionSortMax) {
    for (std::size_t i = 1; i < found.size(); ++i) {
      for (std::size_t j = i; j > 0 && nearer(found[j], found[j - 1]); --j) {
        std::swap(found[j], found[j - 1]);
      }
    }
  } else {
    std::sort(found.begin(), found.end(), nearer);
  }
  if (found.size() > k) found.resize(static_cast<std::size_t>(k));
  return found;
}

bool vector_hit_before(const VectorHit& a, const VectorHit& b) {
  if (a.score > b.score) return true;
  if (a.score < b.score) return false;
  return a.position < b.position;
}

void sort_vector_hits(std::vector<VectorHit>& hits) {
  if (hits.size() <= kInsertionSortMax) {
    insertion_sort(hits, 0, hits.size());
    return;
  }
  std::vector<VectorHit> scratch(hits.size());
  merge_sort(hits, scratch, 0, hits.size());
}

}  // namespace tarnel::engine::cypher
