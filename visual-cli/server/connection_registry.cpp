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

void ConnectionRegistry::drain_all() {
  std::vector<std::shared_ptr<HttpSession>> open;
  {
    const std::lock_guard lock(mutex_);
    draining_ = true;
    for (const auto& [key, weak] : sessions_) {
      if (auto session = weak.lock()) open.push_back(std::move(session));
    }
  }
  for (const auto& session : open) session->drain();
}

}  // namespace tarnel::server
