#pragma once
// Searches of the HNSW index (hnsw_index.h): the greedy search of one layer, in a query form and
// in the linking form that starts from several entries with a stored slot as the query, and the
// k-nearest search that descends from the entry point.
//
// A layer search keeps a candidate min-heap and a result max-heap of at most `ef` entries; it stops
// when the nearest open candidate is farther than the farthest result and the results are full.
// Slots met on a list that lie outside the topology or the vector view are passed over. A search
// of a layer 0 that carries the view's vectors (hnsw_index.h) reads them there, so the view must
// hold the same vectors for the slots it reaches; the view still bounds which slots those are.
//
// Functions over borrowed data; no deadline is consulted. The caller holds the embedding store's
// lock for the index and its buffers. Each thread keeps one layer search's working state (a
// visited mark per slot and the heaps' storage) between its searches; it is never shared.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/graph/indexes/hnsw_distance.h"
#include "engine/graph/indexes/hnsw_index.h"

namespace tarnel::engine {

// Up to `ef` (slot, distance) pairs near `query` on the layer whose lists are `links`, from
// `entry`, in heap order. A slot without a row on the layer is scored but not expanded.
[[nodiscard]] std::vector<HnswCandidate> hnsw_search_layer(
    const HnswLayerLinks& links, std::uint64_t slot_count, std::uint32_t entry, std::uint64_t ef,
    const HnswVectorView& view, std::span<const float> query, float query_norm);

// The same from several entries, with the stored slot `query` as the query; nothing when the view
// has no vector for it.
[[nodiscard]] std::vector<HnswCandidate> hnsw_search_layer_multi(
    const HnswLayerLinks& links, std::uint64_t slot_count, std::span<const std::uint32_t> entries,
    std::uint64_t ef, const HnswVectorView& view, std::uint32_t query);

// Where the layer search with ef 1 from `entry` ends: the slot it answers, or `entry` itself when
// that search answers nothing. Found without the search's heaps.
[[nodiscard]] std::uint32_t hnsw_nearest_on_layer(const HnswLayerLinks& links,
                                                  std::uint64_t slot_count, std::uint32_t entry,
                                                  const HnswVectorView& view,
                                                  std::span<const float> query, float query_norm);

// The same with the stored slot `query` as the query (`entry` when the view has no vector for it).
[[nodiscard]] std::uint32_t hnsw_nearest_on_layer_to_slot(const HnswLayerLinks& links,
                                                          std::uint64_t slot_count,
                                                          std::uint32_t entry,
                                                          const HnswVectorView& view,
                                                          std::uint32_t query);

// Where a search of `links` reads the vectors of the slots below `reachable`: the layer's own rows
// when it is a layer 0 that carries vectors of the view's dimension for every one of them (the
// same floats as the store's, one region with each slot's list), else the view's buffers.
[[nodiscard]] HnswRows hnsw_rows(const HnswLayerLinks& links, std::uint64_t reachable,
                                 const HnswVectorView& view);

// The lists of `layer`, or an empty layer when the index has no such layer.
[[nodiscard]] const HnswLayerLinks& hnsw_layer_links(const HnswIndex& index, std::uint64_t layer);

// Up to `k` (slot, distance) pairs sorted by distance ascending (stable): ef 1 on every layer
// from the top down to layer 1, each time moving to the first nearest answer, then layer 0 with
// ef = max(override, k) when an override is given, else max(ef_search, k). Nothing when k is 0 or
// the index has no slot or no entry point.
[[nodiscard]] std::vector<HnswCandidate> hnsw_knn_search(
    const HnswIndex& index, std::span<const float> query, std::uint64_t k,
    std::optional<std::uint64_t> override_ef, float query_norm, const HnswVectorView& view);

}  // namespace tarnel::engine
