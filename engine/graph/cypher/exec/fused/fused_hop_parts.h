#pragma once
// Parts of the fused operators that walk hops without building rows: a node set kept as one bit
// per node index, the first stop or failure of a run's parallel parts, and the split of a long
// list over the query pool.
//
// Thread safety: a `NodeBits` belongs to one thread while it is written and may then be read by
// many; a `HopStop` is shared by every part of one run.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/query_pool.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/parallel_region.h"
#include "engine/graph/cypher/exec/query_stop.h"

namespace tarnel::engine::cypher::hop_parts {

// Lists of at least this many items are split over the query pool.
inline constexpr std::size_t kHopParallelFrom = 4'096;
inline constexpr std::size_t kHopMinGrain = 256;

// A set of node indexes as one bit per index.
class NodeBits {
 public:
  explicit NodeBits(std::uint64_t bound = 0) : words_((bound + 63) / 64, 0) {}
  [[nodiscard]] bool test(std::uint32_t node) const {
    const std::size_t word = node / 64;
    return word < words_.size() && ((words_[word] >> (node % 64)) & 1U) != 0;
  }
  void set(std::uint32_t node) {
    const std::size_t word = node / 64;
    if (word >= words_.size()) words_.resize(word + 1, 0);
    words_[word] |= std::uint64_t{1} << (node % 64);
  }
  [[nodiscard]] std::uint64_t count() const {
    std::uint64_t total = 0;
    for (const std::uint64_t word : words_)
      total += static_cast<std::uint64_t>(std::popcount(word));
    return total;
  }
  [[nodiscard]] std::vector<std::uint32_t> nodes() const {
    std::vector<std::uint32_t> out;
    for (std::size_t w = 0; w < words_.size(); ++w) {
      for (std::uint64_t bits = words_[w]; bits != 0; bits &= bits - 1) {
        out.push_back(static_cast<std::uint32_t>(w * 64 + std::countr_zero(bits)));
      }
    }
    return out;
  }

 private:
  std::vector<std::uint64_t> words_;
};

// The first stop or failure of a run's parts.
class HopStop {
 public:
  void store(std::string message) {
    std::lock_guard lock(mutex_);
    if (!message_) message_ = std::move(message);
    stopped_.store(true, std::memory_order_release);
  }
  [[nodiscard]] bool stopped() const { return stopped_.load(std::memory_order_acquire); }
  [[nodiscard]] std::optional<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::move(message_);
  }
  // Tests the executor's stop conditions before every 4,096th item.
  bool check(const CypherExecutor& executor, std::size_t index) {
    if (stopped()) return true;
    if (!is_stop_check_point(index)) return false;
    if (auto stop = stop_condition_error(executor.deadline, executor.cancel)) {
      store(std::move(*stop));
      return true;
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::optional<std::string> message_;  // guarded by mutex_
  std::atomic<bool> stopped_{false};
};

// Calls body(begin, end) over [0, count): in chunks on the query pool for long lists when the
// executor may go parallel, else once on this thread.
template <class Body>
void for_hop_chunks(const CypherExecutor& executor, HopStop& stop, std::size_t count, Body&& body) {
  if (!executor.parallel || count < kHopParallelFrom) {
    body(std::size_t{0}, count);
    return;
  }
  ParallelRegion region = ParallelRegion::over(executor);
  const std::size_t workers = std::max<std::size_t>(1, current_pool_concurrency());
  const std::size_t grain = std::max(kHopMinGrain, count / (4 * workers));
  region_run(region, count, grain, [&](std::size_t begin, std::size_t end) {
    if (stop.stopped()) return;
    body(begin, end);
  });
  if (region.stopped()) stop.store(region.message());
}

}  // namespace tarnel::engine::cypher::hop_parts
