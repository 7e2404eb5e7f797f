#include "engine/graph/indexes/embedding_store_refresh.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "engine/graph/indexes/embedding_store_sync.h"
#include "engine/graph/indexes/embedding_store_vectors.h"

namespace tarnel::engine {

std::uint32_t embedding_store_slot_count(const EmbeddingStore& store) {
  const std::uint64_t slots = embedding_store_vector_count(store);
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(slots, std::numeric_limits<std::uint32_t>::max()));
}

std::uint64_t embedding_store_lag(const EmbeddingStore& store) {
  const std::uint32_t slots = embedding_store_slot_count(store);
  if (store.pending == nullptr) return slots;
  const std::uint64_t count = store.pending->count.load(std::memory_order_relaxed);
  const std::uint32_t watermark = store.pending->watermark.load(std::memory_order_relaxed);
  const std::uint64_t unindexed = slots > watermark ? slots - watermark : 0;
  // The pending count is a sum of changes; keep the total from wrapping.
  return count > std::numeric_limits<std::uint64_t>::max() - unindexed
             ? std::numeric_limits<std::uint64_t>::max()
             : count + unindexed;
}

bool embedding_store_has_index(const EmbeddingStore& store) {
  const std::shared_lock lock(*store.lock);
  return store.index.has_value();
}

std::optional<HnswRead> embedding_store_refresh(const EmbeddingStore& store, bool read_only) {
  if (const std::uint64_t lag = embedding_store_lag(store); lag > 0) {
    if (read_only || lag > store.auto_refresh_limit.load()) return std::nullopt;
    {
      const std::unique_lock exclusive(*store.lock);
      // The graph hands its stores out read-only; the index and its pending state are the parts a
      // query may change, and only under this lock.
      embedding_store_sync_hnsw(const_cast<EmbeddingStore&>(store));  // NOLINT
    }
    if (embedding_store_lag(store) > 0) return std::nullopt;
  }
  std::shared_ptr<std::shared_mutex> mutex = store.lock;
  std::shared_lock shared(*mutex);
  if (!store.index) return std::nullopt;
  return HnswRead(store, std::move(mutex), std::move(shared));
}

}  // namespace tarnel::engine
