#pragma once
// `Listener`: accepts connections on the adopted listening socket and starts an `HttpSession` on
// its own strand for each, until stopped.

#include <cstdint>
#include <memory>
#include <system_error>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "visual-cli/server/connection_limits.h"
#include "visual-cli/server/router.h"

namespace tarnel::server {

class ConnectionRegistry;

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(boost::asio::io_context& context, std::shared_ptr<const Router> router,
           std::shared_ptr<ConnectionRegistry> registry, std::uint16_t port,
           ConnectionLimits limits);

  // Registers the bound, listening descriptor with the I/O context; the listener owns it from
  // here on, also when this fails.
  [[nodiscard]] std::error_code adopt(int fd);
  // Starts accepting. Requires: owned by a shared_ptr, `adopt` succeeded.
  void run();
  // Stops accepting and closes the socket; from any thread.
  void stop();

 private:
  void do_accept();
  void on_accept(boost::system::error_code ec, boost::asio::ip::tcp::socket socket);

  boost::asio::io_context& context_;
  boost::asio::ip::tcp::acceptor acceptor_;
  // Paces accepting again after a failure (such as running out of descriptors).
  boost::asio::steady_timer retry_;
  std::shared_ptr<const Router> router_;
  std::shared_ptr<ConnectionRegistry> registry_;
  std::uint16_t port_;
  ConnectionLimits limits_;
};

}  // namespace tarnel::server
