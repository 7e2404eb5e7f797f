#include "engine/graph/indexes/embedding_store_sync.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/graph/indexes/embedding_store_vectors.h"
#include "engine/graph/indexes/hnsw_build.h"
#include "engine/graph/indexes/index_take_pending.h"

namespace tarnel::engine {

std::uint64_t embedding_store_sync_hnsw(EmbeddingStore& store) {
  if (!store.index || store.pending == nullptr) return 0;
  const std::uint64_t slot_count = embedding_store_vector_count(store);
  const std::optional<TakenPending> taken = index_take_pending(*store.pending, slot_count);
  if (!taken) return 0;
  std::vector<std::uint32_t> slots(taken->slots.begin(), taken->slots.end());
  for (std::uint32_t s = taken->old_watermark; s < taken->new_watermark; ++s) slots.push_back(s);
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());

  const std::uint64_t synchronised = store.index->node_count;
  // Vectors that live in layer 0's rows are the store's own: there is nothing to copy, and the
  // rows cover every slot, so that no slot is inserted.
  const bool in_rows = store.row_vectors != nullptr;
  // Every changed vector the index carries is copied before the first relink, which may meet
  // slots relinked only after it: it reads each of them as the store now holds it.
  for (const std::uint32_t slot : slots) {
    if (!in_rows && slot < synchronised) {
      hnsw_carry_vector(*store.index, slot, store.data, store.norms);
    }
  }
  const HnswVectorView view = embedding_store_view(store, store.index->metric);
  std::uint64_t processed = 0;
  for (const std::uint32_t slot : slots) {
    const auto done =
        in_rows ? hnsw_relink_incremental(*store.index, slot, view)
        : slot < synchronised
            ? hnsw_relink_incremental(*store.index, slot, store.data, store.norms, store.dimension)
            : hnsw_insert_incremental(*store.index, slot, store.data, store.norms, store.dimension);
    if (!done) {
      embedding_store_drop_index(store);
      return processed;
    }
    ++processed;
  }
  return processed;
}

}  // namespace tarnel::engine
