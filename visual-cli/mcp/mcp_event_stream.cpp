/*
 * Keeps one server-sent event stream open on a socket: queued bytes are written in order, a timer
 * adds keep-alive comments, and a standing read notices when the peer leaves. The queue and the
 * flags are touched only on the strand, so the public calls post their work there. Each pending
 * operation holds a shared pointer to the stream, which must therefore be owned by one before
 * open, enqueue or close is called.
 */
#include "visual-cli/mcp/mcp_event_stream.h"

#include <utility>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

namespace tarnel::server {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Members are initialised in the order the class declares them, so socket_ must be declared before
// strand_, and strand_ before keep_alive_.
McpEventStream::McpEventStream(tcp::socket socket, std::chrono::milliseconds keep_alive_interval)
    : keep_alive_interval_(keep_alive_interval),
      socket_(std::move(socket)),
      strand_(net::make_strand(socket_.get_executor())),
      keep_alive_(strand_) {}

void McpEventStream::open(std::string head) {
  enqueue(std::move(head) + "retry: 3000\n\n");
  net::post(strand_, [self = shared_from_this()] {
    self->arm_keep_alive();
    self->watch_peer();
  });
}

void McpEventStream::close() {
  net::post(strand_, [self = shared_from_this()] { self->shut(); });
}

void McpEventStream::enqueue(std::string bytes) {
  net::post(strand_, [self = shared_from_this(), bytes = std::move(bytes)]() mutable {
    if (self->closed_) return;
    self->queue_.push_back(std::move(bytes));
    if (!self->writing_) self->write_next();
  });
}

void McpEventStream::write_next() {
  if (queue_.empty()) {
    writing_ = false;
    return;
  }
  writing_ = true;
  // The buffer points into the front element, so that element may be popped only once the write
  // has completed.
  net::async_write(socket_, net::buffer(queue_.front()),
                   net::bind_executor(strand_, [self = shared_from_this()](
                                                   boost::system::error_code ec, std::size_t) {
                     self->queue_.pop_front();
                     if (ec) return self->shut();
                     self->write_next();
                   }));
}

void McpEventStream::arm_keep_alive() {
  if (closed_) return;
  keep_alive_.expires_after(keep_alive_interval_);
  keep_alive_.async_wait(
      net::bind_executor(strand_, [self = shared_from_this()](boost::system::error_code ec) {
        // Cancelling cannot recall a wait that has already expired and been queued, so closed_ is
        // tested as well as the error.
        if (ec || self->closed_) return;
        self->queue_.emplace_back(":\n\n");
        if (!self->writing_) self->write_next();
        self->arm_keep_alive();
      }));
}

// A client sends nothing on its stream, so a read completes only when the client has gone: without
// it the stream would wait for a failing write to notice, and until then the session would refuse
// the client's reconnection as a second stream.
void McpEventStream::watch_peer() {
  if (closed_) return;
  socket_.async_read_some(
      net::buffer(discarded_),
      net::bind_executor(strand_,
                         [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                           if (ec) return self->shut();
                           self->watch_peer();
                         }));
}

void McpEventStream::shut() {
  // A failed read, a failed write and close() can each lead here, so only the first may act.
  // Closing the socket ends the pending operations, which then release their hold on the stream.
  if (closed_) return;
  closed_ = true;
  keep_alive_.cancel();
  boost::system::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

}  // namespace tarnel::server
