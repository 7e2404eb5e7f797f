#pragma once
// The open connections of one server, so that a shutdown can drain them: once draining, no new
// connection is taken, an idle connection is closed, and a request in flight is answered before
// its connection closes.
//
// Thread safety: all members may be called from any thread; one mutex guards the set.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace tarnel::server {

class HttpSession;

class ConnectionRegistry {
 public:
  // Records `session`; false when the server is draining (the caller closes it at once).
  [[nodiscard]] bool add(const std::shared_ptr<HttpSession>& session);
  void remove(const HttpSession* session);
  // A connection taken over by a handler (a WebSocket session) is no longer an `HttpSession`: it
  // registers the action that closes it instead. None when the server is draining already (the
  // caller closes it at once). The hook runs once, from the draining thread; it must not block.
  [[nodiscard]] std::optional<std::uint64_t> add_hook(std::function<void()> hook);
  void remove_hook(std::uint64_t id);
  // Takes no new connection from now on and asks every open one to drain.
  void drain_all();

 private:
  std::mutex mutex_;
  // Guarded by `mutex_`.
  bool draining_ = false;
  std::unordered_map<const HttpSession*, std::weak_ptr<HttpSession>> sessions_;
  std::uint64_t next_hook_ = 0;
  std::unordered_map<std::uint64_t, std::function<void()>> hooks_;
};

}  // namespace tarnel::server
