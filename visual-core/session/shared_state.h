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
//
// The view is held by a shared pointer so that a reader may pin it: a pinned view is never written
// again. A writer that meets a view someone else holds works on its own copy of it, made when the
// write guard first hands the view out; the commit replaces the pointer whole and copies nothing.

#include <atomic>
#include <exception>
#include <expected>
#include <memory>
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
  explicit SharedState(SharedView view) : view_(std::make_shared<SharedView>(std::move(view))) {}
  // Around a view that others may hold as well; the first write copies it.
  explicit SharedState(std::shared_ptr<SharedView> view) : view_(std::move(view)) {}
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

    // The view to write; a view that someone else holds too is first replaced by a copy.
    [[nodiscard]] SharedView& view() const;

    // Installs `next` whole, without copying the view it replaces, and returns that one so that
    // the caller drops it after the lock is released.
    [[nodiscard]] std::shared_ptr<SharedView> replace(SharedView next) const;

   private:
    friend class SharedState;
    WriteGuard(std::unique_lock<std::shared_mutex> lock, std::shared_ptr<SharedView>& view,
               std::atomic<bool>& poisoned)
        : lock_(std::move(lock)),
          view_(&view),
          poisoned_(&poisoned),
          exceptions_at_entry_(std::uncaught_exceptions()) {}

    std::unique_lock<std::shared_mutex> lock_;
    std::shared_ptr<SharedView>* view_;
    std::atomic<bool>* poisoned_;
    int exceptions_at_entry_;
  };

  [[nodiscard]] std::expected<ReadGuard, CoreError> read() const;
  [[nodiscard]] std::expected<WriteGuard, CoreError> write();
  // The current view, taken under the read lock and held after it is released: it is never
  // written again (a later write works on a copy, a commit installs another view).
  [[nodiscard]] std::expected<std::shared_ptr<const SharedView>, CoreError> pin() const;

  [[nodiscard]] bool poisoned() const { return poisoned_.load(std::memory_order_acquire); }

 private:
  mutable std::shared_mutex mutex_;
  std::atomic<bool> poisoned_{false};
  std::shared_ptr<SharedView> view_;  // the pointer is guarded by mutex_
};

}  // namespace tarnel::visual
