/*
 * Keeps the fired flag and the pending action behind one mutex, so an action registered before or
 * after the firing runs exactly once unless it is replaced or cleared first.
 */
#include "visual-cli/server/shutdown_signal.h"

#include <mutex>
#include <utility>

namespace tarnel::server {

struct ShutdownSignal::State {
  std::mutex mutex;
  // Guarded by `mutex`.
  bool fired = false;
  std::function<void()> action;
};

ShutdownSignal::ShutdownSignal() : state_(std::make_shared<State>()) {}

void ShutdownSignal::fire() const {
  const std::lock_guard lock(state_->mutex);
  if (state_->fired) return;
  state_->fired = true;
  if (state_->action) {
    // Moved out before the call, so its captures are released when this block ends. The mutex is
    // not recursive: an action must not call back into this signal.
    const auto action = std::exchange(state_->action, nullptr);
    action();
  }
}

bool ShutdownSignal::fired() const {
  const std::lock_guard lock(state_->mutex);
  return state_->fired;
}

void ShutdownSignal::on_fire(std::function<void()> action) const {
  const std::lock_guard lock(state_->mutex);
  if (state_->fired) {
    action();
    return;
  }
  state_->action = std::move(action);
}

void ShutdownSignal::clear() const {
  const std::lock_guard lock(state_->mutex);
  state_->action = nullptr;
}

}  // namespace tarnel::server
