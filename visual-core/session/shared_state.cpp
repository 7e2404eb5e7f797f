#include "visual-core/session/shared_state.h"

#include <string>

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

std::expected<SharedState::ReadGuard, CoreError> SharedState::read() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  if (poisoned()) return std::unexpected(CoreError::request(std::string(kSharedStatePoisoned)));
  return ReadGuard(std::move(lock), view_);
}

std::expected<SharedState::WriteGuard, CoreError> SharedState::write() {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  if (poisoned()) return std::unexpected(CoreError::request(std::string(kSharedStatePoisoned)));
  return WriteGuard(std::move(lock), view_, poisoned_);
}

}  // namespace tarnel::visual
