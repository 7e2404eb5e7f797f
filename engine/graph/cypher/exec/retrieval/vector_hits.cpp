/*
 * Puts scored hits into their serving order and passes k-nearest searches on to the HNSW index.
 * Both sorts take their order from one comparison, so a hit list comes out the same whichever sort
 * its size selects, as long as no score is NaN.
 */
#include "engine/graph/cypher/exec/retrieval/vector_hits.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/graph/indexes/hnsw_search.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::size_t kInsertionSortMax = 20;

// Each hit moves left past the hits it strictly precedes, so ties keep their order. With scores
// 0.2, 0.9, 0.5, the 0.9 passes 0.2, then 0.5 passes 0.2 and stops at 0.9.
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
  // The merged run goes back into `hits`, because the enclosing call reads both of its runs from
  // there.
  std::copy(scratch.begin() + static_cast<std::ptrdiff_t>(from),
            scratch.begin() + static_cast<std::ptrdiff_t>(to),
            hits.begin() + static_cast<std::ptrdiff_t>(from));
}

}  // namespace

std::vector<HnswCandidate> hnsw_search(const HnswIndex& index, std::span<const float> query,
                                       std::uint64_t k, std::uint64_t ef, float query_norm,
                                       const HnswVectorView& view) {
  return hnsw_knn_search(index, query, k, ef, query_norm, view);
}

// NaN can make this relation circular: score 0.1 at position 0 precedes NaN at 1, which precedes
// 0.9 at 2, which precedes the 0.1. std::sort has undefined behaviour with such a comparison.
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
