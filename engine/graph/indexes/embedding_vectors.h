#pragma once
// Reading one node's stored embedding. A graph's store is found by (node type, store name) with
// `graph_find_embedding_store` (core/index_lookups.h).
//
// A store keeps its vectors by slot, back to back or in its index's rows
// (embedding_store_vectors.h); a node has a vector when the store maps it to a slot with a whole
// vector. A store names no metric of its own: its
// vectors are scored with cosine unless a caller names another metric.
//
// Thread safety: reads only; the registry and the stores are read without locks.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/graph/indexes/embedding_store.h"

namespace tarnel::engine {

// One node's vector with its Euclidean norm.
struct EmbeddingVector {
  std::span<const float> values;  // `dimension` floats, borrowed from the store
  float norm = 0;
};

// The node's vector in `store`; none when the node has no slot or the slot lies outside the data.
[[nodiscard]] std::optional<EmbeddingVector> embedding_vector_of_node(const EmbeddingStore& store,
                                                                      std::uint32_t node);

// The metric name the store's vectors are scored with when a call names none.
[[nodiscard]] std::string_view embedding_store_metric_name(const EmbeddingStore& store);

}  // namespace tarnel::engine
