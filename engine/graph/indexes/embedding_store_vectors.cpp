/*
 * Resolves a slot to its floats in either home: the store's own `data`, or the rows of the index's
 * layer 0. `row_vectors` is the switch the readers test, and it is set once the rows have taken
 * the vectors and stays set when the index is dropped.
 */
#include "engine/graph/indexes/embedding_store_vectors.h"

#include <utility>
#include <vector>

namespace tarnel::engine {

HnswVectorView embedding_store_view(const EmbeddingStore& store, std::uint8_t metric) {
  if (store.row_vectors == nullptr) return {store.data, store.norms, store.dimension, metric};
  // The last row counts its floats alone, not the full stride: 3 slots of dimension 32 at stride
  // 40 span 2 × 40 + 32 = 112 floats.
  const std::uint64_t floats =
      store.row_slots == 0 ? 0 : (store.row_slots - 1) * store.row_stride + store.dimension;
  return {std::span<const float>(store.row_vectors, floats), store.norms, store.dimension, metric,
          store.row_stride};
}

std::uint64_t embedding_store_vector_count(const EmbeddingStore& store) {
  if (store.row_vectors != nullptr) return store.row_slots;
  return store.dimension == 0 ? 0 : store.data.size() / store.dimension;
}

std::span<const float> embedding_store_slot_vector(const EmbeddingStore& store,
                                                   std::uint64_t slot) {
  return embedding_store_view(store, 0).vector(static_cast<std::uint32_t>(slot));
}

bool embedding_store_share_vectors(EmbeddingStore& store) {
  if (!store.index || store.row_vectors != nullptr || store.dimension == 0) return false;
  HnswIndex& index = *store.index;
  const std::uint64_t d = store.dimension;
  if (index.dimension != d || index.layers.empty()) return false;
  HnswLayerLinks& layer = index.layers[0];
  const std::uint64_t slots = store.data.size() / d;
  // A remainder in `data`, or a slot without a norm or a row, is turned down here, before anything
  // is changed.
  if (slots == 0 || store.data.size() != slots * d || store.norms.size() != slots ||
      layer.row_count() != slots) {
    return false;
  }
  // The rows must be settled before the vectors are copied in, because the pointer taken below has
  // to stay good.
  if (!layer.settle_rows(d)) return false;
  hnsw_carry_vectors(index, store.data, store.norms);
  store.row_vectors = reinterpret_cast<const float*>(layer.words());
  store.row_stride = layer.stride();
  store.row_slots = slots;
  // Swapping with an empty vector releases the memory, which clear() would keep as capacity.
  std::vector<float>().swap(store.data);
  return true;
}

void embedding_store_drop_index(EmbeddingStore& store) {
  // The rows are moved out before the reset destroys the index, since `row_vectors` stays set and
  // readers go on using it.
  if (store.row_vectors != nullptr && store.index && !store.index->layers.empty()) {
    store.retired_rows = std::move(store.index->layers[0]);
  }
  store.index.reset();
}

}  // namespace tarnel::engine
