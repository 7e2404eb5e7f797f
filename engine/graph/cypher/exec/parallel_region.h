#pragma once
// `ParallelRegion`: the shared state of one parallel operation of the executor (a node scan, a
// row region, a hop expansion), through which its items learn that the deadline passed, that the
// query was cancelled or that another item failed.
//
// The region holds the stop conditions of the context that opened it, the first failure message
// (behind a mutex) and an atomic `stopped` flag. The first failure sets the flag and stores its
// message together, under the mutex; later failures are discarded, so every item that fails after
// it fails with that one text. Items test the flag at every item without the lock and test the
// clock only at their region's check points:
//   - `EveryItem`: hop expansion and one-hop count regions;
//   - `Every4096th`: row regions (position in the whole input) and node scans (index in chunk).
// A deadline equal to the clock's reading has not passed; a passed deadline wins over a cancel.
//
// `region_run` runs a region's items on the query pool. An exception that escapes an item is
// caught there and recorded as "internal error: {}"; it never leaves a pool task.
//
// Thread safety: a region is shared by reference by all items of its operation.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "engine/base/deadline.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

inline constexpr char kRegionFailed[] = "parallel region failed";

enum class CheckRule { EveryItem, Every4096th };

class ParallelRegion {
 public:
  // Requires: `timed_out_text` is a constant text.
  ParallelRegion(Deadline deadline, std::optional<CancelFlag> cancel, const char* timed_out_text)
      : deadline_(deadline), cancel_(std::move(cancel)), timed_out_text_(timed_out_text) {}
  ParallelRegion(const ParallelRegion&) = delete;
  ParallelRegion& operator=(const ParallelRegion&) = delete;

  // A row region over the executor's stop conditions, with the executor's time-out text.
  [[nodiscard]] static ParallelRegion over(const CypherExecutor& executor);

  [[nodiscard]] bool stopped() const { return stopped_.load(std::memory_order_acquire); }
  [[nodiscard]] const std::atomic<bool>& stop_flag() const { return stopped_; }

  // Stops the region; the message is kept only when it is the first.
  void record_error(std::string message);
  // The first message, or "parallel region failed" when none was stored.
  [[nodiscard]] std::string message() const;

  // None when the item may proceed; else the message it fails with. A stop condition met here is
  // recorded in the region.
  [[nodiscard]] std::optional<std::string> check(std::uint64_t index, CheckRule rule);

 private:
  Deadline deadline_;
  std::optional<CancelFlag> cancel_;
  const char* timed_out_text_;
  mutable std::mutex mutex_;
  std::optional<std::string> first_message_;  // guarded by mutex_
  std::atomic<bool> stopped_{false};          // set only under mutex_, read without it
};

namespace region_detail {
void run(ParallelRegion& region, std::size_t count, std::size_t grain,
         void (*thunk)(void*, std::size_t, std::size_t), void* body);
}

// Calls `body(begin, end)` over sub-ranges of [0, count) of at most `grain` items inside the query
// pool, skipping ranges not yet started once the region stops. Returns when all have run.
template <class Body>
void region_run(ParallelRegion& region, std::size_t count, std::size_t grain, Body&& body) {
  using F = std::remove_reference_t<Body>;
  region_detail::run(
      region, count, grain,
      [](void* p, std::size_t begin, std::size_t end) { (*static_cast<F*>(p))(begin, end); },
      &body);
}

}  // namespace tarnel::engine::cypher
