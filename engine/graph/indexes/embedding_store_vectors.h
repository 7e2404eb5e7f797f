#pragma once
// Where an embedding store's vectors live, and reading them from there.
//
// A store holds its vectors back to back in `data` until an index over every one of its slots is
// installed: the index's layer 0 then carries each slot's vector beside its list (hnsw_index.h),
// and the store lets go of its own array and reads the vectors from those rows, so that the
// vectors cost their bytes once. The rows are laid out for good when they take the vectors: no
// list change moves them, and readers holding no lock may read them while the index is relinked.
//
// Thread safety: the readers are reads only; embedding_store_share_vectors runs while the store
// is loaded, before any query can see it.

#include <cstdint>
#include <span>

#include "engine/graph/indexes/embedding_store.h"
#include "engine/graph/indexes/hnsw_distance.h"

namespace tarnel::engine {

// The store's vectors and norms as the index reads them, with `metric`.
[[nodiscard]] HnswVectorView embedding_store_view(const EmbeddingStore& store, std::uint8_t metric);

// How many slots have a whole vector.
[[nodiscard]] std::uint64_t embedding_store_vector_count(const EmbeddingStore& store);

// Slot `slot`'s `dimension` floats. Requires: slot < embedding_store_vector_count(store).
[[nodiscard]] std::span<const float> embedding_store_slot_vector(const EmbeddingStore& store,
                                                                 std::uint64_t slot);

// Hands the store's vectors to its index when the index's layer 0 has a row for every slot of the
// store and the store a norm a slot: the rows are laid out for good with each slot's vector and
// norm, and `data` is freed. Whether the vectors now live in the rows (false: nothing changed).
bool embedding_store_share_vectors(EmbeddingStore& store);

// Drops the store's index. Rows that hold the store's vectors are kept aside, where its readers
// still find them.
void embedding_store_drop_index(EmbeddingStore& store);

}  // namespace tarnel::engine
