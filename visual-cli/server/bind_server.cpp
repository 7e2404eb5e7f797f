/*
 * Opens the loopback listener step by step and, once its port is known, builds the server's state
 * and addresses around it. The descriptor is held by a `ListeningSocket` from the start, so each
 * early return closes it.
 */
#include "visual-cli/server/bind_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tarnel::server {

namespace {

constexpr int kListenBacklog = 128;

// Must run before another call can change `errno`; in a return statement it is evaluated before
// the socket's destructor closes the descriptor.
std::error_code last_socket_error() { return {errno, std::system_category()}; }

}  // namespace

ListeningSocket& ListeningSocket::operator=(ListeningSocket&& other) noexcept {
  // Without this test, a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

ListeningSocket::~ListeningSocket() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<BoundServer, std::error_code> bind_server(std::shared_ptr<visual::Session> session,
                                                        std::uint16_t port, std::string graph) {
  ListeningSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.fd() < 0) return std::unexpected(last_socket_error());
  const int on = 1;
  if (::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    return std::unexpected(last_socket_error());
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.fd(), kListenBacklog) != 0) {
    return std::unexpected(last_socket_error());
  }
  // The current flags are read first because F_SETFL replaces them as a set.
  const int flags = ::fcntl(socket.fd(), F_GETFL, 0);
  if (flags < 0 || ::fcntl(socket.fd(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return std::unexpected(last_socket_error());
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  // With port 0 the system has chosen the port, and only the bound address tells which.
  if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    return std::unexpected(last_socket_error());
  }
  const std::uint16_t actual = ntohs(bound.sin_port);

  // Built after the last step that can fail. It reads `graph`, so it must come before the move
  // into `server.graph`.
  AppState state = app_state_new(std::move(session), graph);
  BoundServer server;
  server.url = fmt::format("http://127.0.0.1:{}/", actual);
  server.mcp = fmt::format("http://127.0.0.1:{}{}", actual, "/mcp");
  server.graph = std::move(graph);
  server.pid = static_cast<std::uint32_t>(::getpid());
  server.port = actual;
  server.state = std::move(state);
  server.listener = std::move(socket);
  return server;
}

}  // namespace tarnel::server
