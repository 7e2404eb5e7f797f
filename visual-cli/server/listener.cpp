/*
 * Runs an accept loop with one accept pending at a time: an accepted socket becomes a session, the
 * session is registered and started, and the next accept is issued. The loop, the retry timer and
 * the closing of the acceptor share the acceptor's strand, so `run` and `stop` post to it instead
 * of acting at once. Pending handlers hold a shared pointer to the listener, which keeps it alive
 * until the loop ends.
 */
#include "visual-cli/server/listener.h"

#include <unistd.h>

#include <chrono>
#include <utility>

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "visual-cli/server/connection_registry.h"
#include "visual-cli/server/http_session.h"

namespace tarnel::server {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr auto kAcceptRetry = std::chrono::milliseconds(50);

}  // namespace

Listener::Listener(net::io_context& context, std::shared_ptr<const Router> router,
                   std::shared_ptr<ConnectionRegistry> registry, std::uint16_t port,
                   ConnectionLimits limits)
    : context_(context),
      acceptor_(net::make_strand(context)),
      retry_(acceptor_.get_executor()),
      router_(std::move(router)),
      registry_(std::move(registry)),
      port_(port),
      limits_(limits) {}

std::error_code Listener::adopt(int fd) {
  boost::system::error_code ec;
  acceptor_.assign(tcp::v4(), fd, ec);
  // A failed `assign` leaves the descriptor with no owner, so it is closed here.
  if (ec) {
    ::close(fd);
    return ec;
  }
  return {};
}

void Listener::run() {
  net::post(acceptor_.get_executor(), [self = shared_from_this()] { self->do_accept(); });
}

void Listener::stop() {
  net::post(acceptor_.get_executor(), [self = shared_from_this()] {
    boost::system::error_code ignored;
    self->retry_.cancel();
    self->acceptor_.close(ignored);
  });
}

void Listener::do_accept() {
  // A retry whose timer expired just before `stop` still arrives without an error; the closed
  // acceptor ends the loop here.
  if (!acceptor_.is_open()) return;
  // The new socket is bound to a fresh strand, so handlers of one session never overlap while
  // separate sessions can run in parallel.
  acceptor_.async_accept(
      net::make_strand(context_),
      [self = shared_from_this()](boost::system::error_code ec, tcp::socket socket) {
        self->on_accept(ec, std::move(socket));
      });
}

void Listener::on_accept(boost::system::error_code ec, tcp::socket socket) {
  if (!acceptor_.is_open() || ec == net::error::operation_aborted) return;
  if (ec) {
    retry_.expires_after(kAcceptRetry);
    retry_.async_wait([self = shared_from_this()](boost::system::error_code wait) {
      if (!wait) self->do_accept();
    });
    return;
  }
  auto session =
      std::make_shared<HttpSession>(std::move(socket), router_, registry_, port_, limits_);
  // A session the registry turns down is never started, and accepting goes on either way.
  if (registry_->add(session)) session->run();
  do_accept();
}

}  // namespace tarnel::server
