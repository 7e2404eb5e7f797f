#pragma once
// The open connections of one server, so that a shutdown can drain them: once draining, no new
// connection is taken, an idle connection is closed, and a request in flight is answered before
// its connection closes.
//
// Thread safety: all members may be called from any thread; one mutex guards the set.

#include <memory>
#include <mutex>
#include <unordered_map>

namespace tarnel::server {

class HttpSession;

class ConnectionRegistry {
 public:
  // Records `session`; false when the server is draining (the caller closes it at once).
  [[nodiscard]] bool add(const std::shared_ptr<HttpSession>& session);
  void remove(const HttpSession* session);
  // Takes no new connection from now on and asks every open one to drain.
  void drain_all();

 private:
  std::mutex mutex_;
  // Guarded by `mutex_`.
  bool draining_ = false;
  std::unordered_map<const HttpSession*, std::weak_ptr<HttpSession>> sessions_;
};

}  // namespace tarnel::server
