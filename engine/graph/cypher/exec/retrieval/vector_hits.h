#pragma once
// The index side of vector retrieval: the k-nearest search over a store's HNSW index and the
// order of the hits it serves.
//
// `hnsw_search` is the index's k-nearest search (hnsw_search.h) with `ef` as the layer-0 breadth:
// it descends from the entry point with breadth 1 on every upper layer, then searches layer 0 with
// breadth max(ef, k) and keeps the k nearest, equal distances in the order found and NaN
// distances last.
//
// `sort_vector_hits` orders hits by score descending, equal scores by ascending position. A NaN
// score compares as equal to any score, so only the position decides its place; that relation is
// not a strict weak order, so the sort is an insertion sort up to 20 hits and a merge sort above,
// both stable and well defined whatever the scores.
//
// Pure functions over borrowed data; the caller holds the store's lock for the index.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/graph/cypher/exec/retrieval/retrieval_hits.h"
#include "engine/graph/indexes/hnsw_distance.h"
#include "engine/graph/indexes/hnsw_index.h"

namespace tarnel::engine::cypher {

// Up to `k` (slot, distance) pairs nearest to `query`, by ascending distance. Nothing when k is 0
// or the index holds no node or has no entry point.
[[nodiscard]] std::vector<HnswCandidate> hnsw_search(const HnswIndex& index,
                                                     std::span<const float> query, std::uint64_t k,
                                                     std::uint64_t ef, float query_norm,
                                                     const HnswVectorView& view);

// Whether hit `a` goes before hit `b`: higher score first, otherwise (equal or NaN) lower position.
[[nodiscard]] bool vector_hit_before(const VectorHit& a, const VectorHit& b);

void sort_vector_hits(std::vector<VectorHit>& hits);

}  // namespace tarnel::engine::cypher
