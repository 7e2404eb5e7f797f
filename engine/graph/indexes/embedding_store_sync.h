#pragma once
// Keeping an embedding store's HNSW index in step with its vectors.

#include <cstdint>

#include "engine/graph/indexes/embedding_store.h"

namespace tarnel::engine {

// Takes the store's pending work (the slots changed below the index's watermark and the slots
// added since) and, in ascending slot order, re-links each slot below the index's slot count and
// inserts each slot at or above it (hnsw_build.h). At the first failure it stops and drops the
// index: the store then has none, and retrieval scans exactly. Gives how many slots it processed;
// 0 when the store has no index or nothing is pending.
//
// Requires: the caller holds the store exclusively.
std::uint64_t embedding_store_sync_hnsw(EmbeddingStore& store);

}  // namespace tarnel::engine
