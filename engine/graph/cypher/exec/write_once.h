#pragma once
// Write-once cells: empty until one thread fills them, never changed afterwards, read without a
// lock once filled.
//
// `WriteOnce` is offered values: the first offer wins and a later or concurrent offer is refused
// (the offerer keeps its value), so a caller can move on to another cell instead of waiting.
// `LazyValue` is built on first use: concurrent first users wait for the one that builds it.
//
// Thread safety: all members may be called from any thread.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace tarnel::engine::cypher {

template <class T>
class WriteOnce {
 public:
  WriteOnce() = default;
  WriteOnce(const WriteOnce&) = delete;
  WriteOnce& operator=(const WriteOnce&) = delete;

  // The stored value, or nullptr while the cell is empty (or still being filled).
  [[nodiscard]] const T* get() const {
    return state_.load(std::memory_order_acquire) == kFull ? &*value_ : nullptr;
  }

  // Moves `value` into an empty cell and returns the stored value. When another thread filled the
  // cell or is filling it, `value` is left untouched and the result is nullptr.
  [[nodiscard]] const T* try_fill(T& value) {
    std::uint8_t expected = kEmpty;
    if (!state_.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel)) {
      return nullptr;
    }
    value_.emplace(std::move(value));
    state_.store(kFull, std::memory_order_release);
    return &*value_;
  }

 private:
  static constexpr std::uint8_t kEmpty = 0;
  static constexpr std::uint8_t kFilling = 1;
  static constexpr std::uint8_t kFull = 2;
  std::atomic<std::uint8_t> state_{kEmpty};
  std::optional<T> value_;  // written once, by the thread that moved the state to kFilling
};

template <class T>
class LazyValue {
 public:
  LazyValue() = default;
  LazyValue(const LazyValue&) = delete;
  LazyValue& operator=(const LazyValue&) = delete;

  // The value, built by `build()` on the first call. `build` must not throw.
  template <class Build>
  [[nodiscard]] const T& get(Build&& build) const {
    // Double-checked under a plain mutex rather than std::call_once: glibc's once wakes waiters
    // with a system call on every first use, and a cell lives as long as one query.
    if (!ready_.load(std::memory_order_acquire)) {
      const std::lock_guard lock(mutex_);
      if (!ready_.load(std::memory_order_relaxed)) {
        value_.emplace(std::forward<Build>(build)());
        ready_.store(true, std::memory_order_release);
      }
    }
    return *value_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::atomic<bool> ready_{false};
  mutable std::optional<T> value_;  // written once, under mutex_, before ready_ is set
};

}  // namespace tarnel::engine::cypher
