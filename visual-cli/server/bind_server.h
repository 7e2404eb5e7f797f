#pragma once
// Binding the local listener, before any asynchronous runtime exists (the Python form binds on the
// caller's thread and reports a busy port at once).
//
// `bind_server` binds a TCP socket on 127.0.0.1 only (never another interface, never IPv6) at the
// given port (0: the system chooses), with SO_REUSEADDR (never SO_REUSEPORT, which would let
// another local process share the port) and a backlog of 128, makes it non-blocking, reads the
// port back, and builds the server's `AppState`. On failure the operating-system error is returned
// unchanged, the socket is closed, and no state exists. It prints nothing.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <system_error>

#include "visual-cli/server/app_state.h"

namespace tarnel::visual {
class Session;
}  // namespace tarnel::visual

namespace tarnel::server {

// An owned listening socket descriptor; closed on destruction unless released.
class ListeningSocket {
 public:
  ListeningSocket() = default;
  explicit ListeningSocket(int fd) : fd_(fd) {}
  ListeningSocket(ListeningSocket&& other) noexcept : fd_(other.release()) {}
  ListeningSocket& operator=(ListeningSocket&& other) noexcept;
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;
  ~ListeningSocket();

  [[nodiscard]] int fd() const { return fd_; }
  // Gives the descriptor up to the caller.
  [[nodiscard]] int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

struct BoundServer {
  // "http://127.0.0.1:{port}/"
  std::string url;
  // "http://127.0.0.1:{port}/mcp"
  std::string mcp;
  // The graph text the caller passed.
  std::string graph;
  std::uint32_t pid = 0;
  // The port actually bound.
  std::uint16_t port = 0;
  AppState state;
  ListeningSocket listener;
};

[[nodiscard]] std::expected<BoundServer, std::error_code> bind_server(
    std::shared_ptr<visual::Session> session, std::uint16_t port, std::string graph);

}  // namespace tarnel::server
