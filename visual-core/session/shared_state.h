#pragma once
// The session's lock over its shared view: a reader-writer lock with a poison flag. Readers run in
// parallel and a writer excludes them. When a failure escapes a write section (an exception
// unwinding through the write guard), the view may be half-written, so the lock records it and
// every later acquisition, read or write, fails with "shared state lock poisoned"; the view is
// never read again. Refusals are returned as values, never thrown inside a locked section, so
// ordinary requests cannot poison the lock.
//
// Discipline: hold a guard only to copy, answer or swap; never take the write lock while holding
// the read lock; take no other lock while holding either.

#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <utility>

#include "visual-core/model/core_error.h"
#include "visual-core/model/shared_view.h"

namespace tarnel::visual {

inline constexpr std::string_view kSharedStatePoisoned = "shared state lock poisoned";

class SharedState {
 public:
  explicit SharedState(SharedView view) : view_(std::move(view)) {}
  SharedState(const SharedState&) = delete;
  SharedState& operator=(const SharedState&) = delete;

  class ReadGuard {
   public:
    [[nodiscard]] const SharedView& view() const { return *view_; }

   private:
    friend class SharedState;
    ReadGuard(std::shared_lock<std::shared_mutex> lock, const SharedView& view)
        : lock_(std::move(lock)), view_(&view) {}

    std::shared_lock<std::shared_mutex> lock_;
    const SharedView* view_;
  };

  class WriteGuard {
   public:
    WriteGuard(WriteGuard&& other) noexcept;
    WriteGuard& operator=(WriteGuard&&) = delete;
    // Poisons the lock when a failure is unwinding through this guard.
    ~WriteGuard();

    [[nodiscard]] SharedView& view() const { return *view_; }

   private:
    friend class SharedState;
    WriteGuard(std::unique_lock<std::shared_mutex> lock, SharedView& view,
               std::atomic<bool>& poisoned)
        : lock_(std::move(lock)),
          view_(&view),
          poisoned_(&poisoned),
          exceptions_at_entry_(std::uncaught_exceptions()) {}

    std::unique_lock<std::shared_mutex> lock_;
    SharedView* view_;
    std::atomic<bool>* poisoned_;
    int exceptions_at_entry_;
  };

  [[nodiscard]] std::expected<ReadGuard, CoreError> read() const;
  [[nodiscard]] std::expected<WriteGuard, CoreError> write();

  [[nodiscard]] bool poisoned() const { return poisoned_.load(std::memory_order_acquire); }

 private:
  mutable std::shared_mutex mutex_;
  std::atomic<bool> poisoned_{false};
  SharedView view_;  // guarded by mutex_
};

}  // namespace tarnel::visual
