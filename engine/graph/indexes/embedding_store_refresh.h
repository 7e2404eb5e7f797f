#pragma once
// Reading an embedding store's HNSW index for a search, catching the index up first when it lags.
//
// A store's lag is the number of its slots the index does not reflect: the pending count plus the
// slots from the indexed watermark up to the store's slot count (taken as u32). A search reads the
// index through an `HnswRead`, which holds the store's lock shared for as long as it lives, so a
// refresh or a rebuild waits until every search over the old index is done.
//
// A refresh takes the store's lock exclusively and is finished, and its lock released, before the
// shared lock of the read is taken: a caller must not hold an `HnswRead` of the same store while
// it asks for another one.
//
// Thread safety: every function may be called from any thread. The lag is read from relaxed
// counters without a lock; index presence is read under the shared lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>

#include "engine/graph/indexes/embedding_store.h"

namespace tarnel::engine {

// A present index with the store's shared lock held. Movable, not copyable.
class HnswRead {
 public:
  HnswRead(const EmbeddingStore& store, std::shared_ptr<std::shared_mutex> mutex,
           std::shared_lock<std::shared_mutex> lock)
      : store_(&store), mutex_(std::move(mutex)), lock_(std::move(lock)) {}

  // Requires: the store had an index when the read was made (the lock keeps it there).
  [[nodiscard]] const HnswIndex& index() const { return *store_->index; }
  [[nodiscard]] const EmbeddingStore& store() const { return *store_; }

 private:
  const EmbeddingStore* store_;
  std::shared_ptr<std::shared_mutex> mutex_;  // keeps the locked mutex alive
  std::shared_lock<std::shared_mutex> lock_;
};

// The number of slots whose vectors hold data, capped to u32.
[[nodiscard]] std::uint32_t embedding_store_slot_count(const EmbeddingStore& store);

// Pending count + max(0, slot count − indexed watermark).
[[nodiscard]] std::uint64_t embedding_store_lag(const EmbeddingStore& store);

// Whether the store carries an index at all, whatever its lag; read under the shared lock.
[[nodiscard]] bool embedding_store_has_index(const EmbeddingStore& store);

// The store's index for a search, or none. A lagging store is caught up first when the graph is
// writable and the lag is within `auto_refresh_limit`; a read-only graph, a lag above the limit or
// a lag left after the refresh (the refresh dropped the index) give none. Then the shared lock is
// taken and kept in the answer; a store without an index gives none.
//
// The refresh changes only the store's index and pending state, both guarded by its lock; the
// vectors stay as they are, so lock-free readers of them are unaffected.
[[nodiscard]] std::optional<HnswRead> embedding_store_refresh(const EmbeddingStore& store,
                                                              bool read_only);

}  // namespace tarnel::engine
