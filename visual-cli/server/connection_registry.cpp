/*
 * Tracks open sessions weakly and taken-over connections by hook, under one mutex that also guards
 * the draining flag. A connection is therefore either seen by the drain or refused.
 */
#include "visual-cli/server/connection_registry.h"

#include <vector>

#include "visual-cli/server/http_session.h"

namespace tarnel::server {

bool ConnectionRegistry::add(const std::shared_ptr<HttpSession>& session) {
  const std::lock_guard lock(mutex_);
  if (draining_) return false;
  sessions_.emplace(session.get(), session);
  return true;
}

void ConnectionRegistry::remove(const HttpSession* session) {
  const std::lock_guard lock(mutex_);
  sessions_.erase(session);
}

std::optional<std::uint64_t> ConnectionRegistry::add_hook(std::function<void()> hook) {
  const std::lock_guard lock(mutex_);
  if (draining_) return std::nullopt;
  const std::uint64_t id = next_hook_++;
  hooks_.emplace(id, std::move(hook));
  return id;
}

void ConnectionRegistry::remove_hook(std::uint64_t id) {
  const std::lock_guard lock(mutex_);
  hooks_.erase(id);
}

void ConnectionRegistry::drain_all() {
  std::vector<std::shared_ptr<HttpSession>> open;
  std::vector<std::function<void()>> hooks;
  {
    // The lock ends with this block, before anything is drained: a session or hook that removes
    // itself would otherwise wait on the mutex its own thread holds.
    const std::lock_guard lock(mutex_);
    draining_ = true;
    for (const auto& [key, weak] : sessions_) {
      // A session already being destroyed is skipped; the others are kept alive until drained.
      if (auto session = weak.lock()) open.push_back(std::move(session));
    }
    for (auto& [id, hook] : hooks_) hooks.push_back(std::move(hook));
    // Emptied so that a second drain runs no hook again.
    hooks_.clear();
  }
  for (const auto& session : open) session->drain();
  for (const auto& hook : hooks) hook();
}

}  // namespace tarnel::server
