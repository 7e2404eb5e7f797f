/*
 * Looks a node up through `node_slots` and borrows its vector from wherever the store keeps it,
 * adding the norm; the span lasts no longer than the store's floats.
 */
#include "engine/graph/indexes/embedding_vectors.h"

#include <cmath>
#include <string>
#include <utility>

#include "engine/graph/indexes/embedding_store_vectors.h"

namespace tarnel::engine {

std::optional<EmbeddingVector> embedding_vector_of_node(const EmbeddingStore& store,
                                                        std::uint32_t node) {
  const auto it = store.node_slots.find(node);
  if (it == store.node_slots.end()) return std::nullopt;
  const std::uint64_t slot = it->second;
  // A mapped slot may still lie past the last whole vector, and reading it would break the slot
  // reader's precondition.
  if (slot >= embedding_store_vector_count(store)) return std::nullopt;
  EmbeddingVector vector;
  vector.values = embedding_store_slot_vector(store, slot);
  // With no stored norm the length is computed from the floats: (3, 4) gives sqrt(9 + 16) = 5.
  if (slot < store.norms.size()) {
    vector.norm = store.norms[slot];
  } else {
    float squares = 0;
    for (const float x : vector.values) squares += x * x;
    vector.norm = std::sqrt(squares);
  }
  return vector;
}

std::string_view embedding_store_metric_name(const EmbeddingStore& store) {
  return store.metric_name ? std::string_view(*store.metric_name) : std::string_view("cosine");
}

}  // namespace tarnel::engine
