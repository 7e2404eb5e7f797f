#pragma once
// The pending work of a search index: which node slots wait to be indexed again.
//
// A search index (the vector index of an embedding store, a text index) covers the node slots
// below its watermark. Slots below the watermark that changed since are held in the pending set,
// and `count` says how many changes are pending. Slots at or above the watermark are pending by
// position alone. Staleness tests read `count` and `watermark` without the mutex; the set is read
// and replaced only under it.
//
// A loaded index gets a fresh `IndexPending` (a fresh lock); the holder it replaces is released.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

namespace tarnel::engine {

struct IndexPending {
  std::mutex mutex;
  std::set<std::uint32_t> slots;  // guarded by mutex
  std::atomic<std::uint64_t> count{0};
  std::atomic<std::uint32_t> watermark{0};
};

// A fresh pending state holding `slots`, their number and the watermark.
[[nodiscard]] inline std::shared_ptr<IndexPending> make_index_pending(std::set<std::uint32_t> slots,
                                                                      std::uint32_t watermark) {
  auto pending = std::make_shared<IndexPending>();
  pending->count.store(slots.size(), std::memory_order_relaxed);
  pending->slots = std::move(slots);
  pending->watermark.store(watermark, std::memory_order_relaxed);
  return pending;
}

}  // namespace tarnel::engine
