/*
 * Hands the pending work of a search index to one refresh, and counts what the index still lacks.
 * Set, count and watermark change under one lock.
 */
#include "engine/graph/indexes/index_take_pending.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>

namespace tarnel::engine {

std::optional<TakenPending> index_take_pending(IndexPending& pending, std::uint64_t bound) {
  const auto cut = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(bound, std::numeric_limits<std::uint32_t>::max()));
  const std::lock_guard lock(pending.mutex);
  const std::uint32_t old_watermark = pending.watermark.load(std::memory_order_relaxed);
  if (old_watermark >= cut && pending.slots.empty()) return std::nullopt;
  TakenPending taken;
  taken.slots = std::exchange(pending.slots, {});
  taken.old_watermark = old_watermark;
  // The watermark never moves back: with 100 stored and a bound of 80, it stays 100.
  taken.new_watermark = std::max(old_watermark, cut);
  pending.count.store(0, std::memory_order_relaxed);
  pending.watermark.store(taken.new_watermark, std::memory_order_relaxed);
  return taken;
}

std::uint64_t index_unindexed_count(const IndexPending& pending, std::uint64_t bound) {
  const std::uint64_t count = pending.count.load(std::memory_order_relaxed);
  const std::uint64_t watermark = pending.watermark.load(std::memory_order_relaxed);
  // Comparing first avoids unsigned wrap-around: count 2, watermark 10 and bound 15 give 7, bound
  // 8 gives 2.
  return count + (bound > watermark ? bound - watermark : 0);
}

}  // namespace tarnel::engine
