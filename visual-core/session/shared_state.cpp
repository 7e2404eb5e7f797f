#include "visual-core/session/shared_state.h"

#include <atomic>
#include <string>
#include <utility>

namespace tarnel::visual {

SharedState::WriteGuard::WriteGuard(WriteGuard&& other) noexcept
    : lock_(std::move(other.lock_)),
      view_(other.view_),
      poisoned_(other.poisoned_),
      exceptions_at_entry_(other.exceptions_at_entry_) {}

SharedState::WriteGuard::~WriteGuard() {
  // The flag is set while the lock is still held (members are released after this body), so no
  // reader can slip in between the failure and the mark.
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) {
    poisoned_->store(true, std::memory_order_release);
  }
}

SharedView& SharedState::WriteGuard::view() const {
  // Under the write lock no one can take a new hold of the view, so a count of one means this
  // state is the only holder; the fence orders the last holder's reads before the writes here.
  if (view_->use_count() > 1) {
    *view_ = std::make_shared<SharedView>(shared_view_clone(**view_));
  } else {
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return **view_;
}

std::shared_ptr<SharedView> SharedState::WriteGuard::replace(SharedView next) const {
  return std::exchange(*view_, std::make_shared<SharedView>(std::move(next)));
}

std::expected<SharedState::ReadGuard, CoreError> SharedState::read() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  if (poisoned()) return std::unexpected(CoreError::request(std::string(kSharedStatePoisoned)));
  return ReadGuard(std::move(lock), *view_);
}

std::expected<std::shared_ptr<const SharedView>, CoreError> SharedState::pin() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  if (poisoned()) return std::unexpected(CoreError::request(std::string(kSharedStatePoisoned)));
  return std::shared_ptr<const SharedView>(view_);
}

std::expected<SharedState::WriteGuard, CoreError> SharedState::write() {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  if (poisoned()) return std::unexpected(CoreError::request(std::string(kSharedStatePoisoned)));
  return WriteGuard(std::move(lock), view_, poisoned_);
}

}  // namespace tarnel::visual
