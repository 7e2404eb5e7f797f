#pragma once
// Changes to a stored HNSW index (hnsw_index.h): inserting the next slot and re-linking a slot
// whose vector changed. Nothing builds an index from scratch and there are no default tuning
// values: M, ef_construction and ef_search come from the stored index.
//
// Every new slot sits on a level drawn from the index's seed and its draw counter (one SplitMix64
// step, then floor(-ln u / ln M)), so the same seed and insertion sequence always build the same
// graph. A level is cut to 255, the most a slot's one-byte level can hold, before it is stored.
//
// Linking a slot searches each layer from the top with the linking form of the layer search
// (hnsw_search.h), gives the slot at most M neighbours on every layer chosen by
// hnsw_select_neighbors, adds the slot to each neighbour's list and prunes a list that outgrows
// its bound (2·M on layer 0, M above) with the same selection. A relink rebuilds the slot's own
// lists; other slots' lists that name it keep their entries. An index built from its first insert
// carries its vectors on layer 0 (hnsw_index.h); an insert or a relink from the store's buffers
// first copies its slot's vector there when layer 0 carries them.
//
// Both operations first check the index's invariants and their arguments; a failure leaves the
// index unchanged and is one of the fixed texts below. A slot or layer out of range met while
// linking (an index that broke its invariants) gives an "internal error: ..." text.
//
// Thread safety: the caller holds the embedding store's lock exclusively.

#include <cstdint>
#include <span>
#include <string>

#include "engine/base/result.h"
#include "engine/graph/indexes/hnsw_distance.h"
#include "engine/graph/indexes/hnsw_index.h"

namespace tarnel::engine {

// Appends `slot` (which must be the next one) to the index, reading its vector and norm from the
// store's `vectors` (`dimension` floats a slot) and `norms`.
[[nodiscard]] Status<std::string> hnsw_insert_incremental(HnswIndex& index, std::uint64_t slot,
                                                          std::span<const float> vectors,
                                                          std::span<const float> norms,
                                                          std::uint64_t dimension);

// Re-links the existing `slot` after its vector changed.
[[nodiscard]] Status<std::string> hnsw_relink_incremental(HnswIndex& index, std::uint64_t slot,
                                                          std::span<const float> vectors,
                                                          std::span<const float> norms,
                                                          std::uint64_t dimension);

// The same, reading the vectors through `view` as they are and copying none into layer 0: for a
// store whose vectors live in layer 0's rows (embedding_store_vectors.h).
[[nodiscard]] Status<std::string> hnsw_relink_incremental(HnswIndex& index, std::uint64_t slot,
                                                          const HnswVectorView& view);

// The next level of the index's deterministic draw; raises its draw counter.
[[nodiscard]] std::uint8_t hnsw_draw_level(HnswIndex& index);

}  // namespace tarnel::engine
