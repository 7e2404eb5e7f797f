#include "visual-cli/mcp/mcp_event_stream.h"

#include <fmt/format.h>

#include <utility>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

namespace tarnel::server {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

std::string_view status_reason(unsigned status) {
  switch (status) {
    case 200:
      return "OK";
    case 202:
      return "Accepted";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 409:
      return "Conflict";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 500:
      return "Internal Server Error";
    default:
      return "Unknown";
  }
}

std::string response_head(unsigned status, const std::vector<HttpHeader>& headers) {
  std::string head = fmt::format("HTTP/1.1 {} {}\r\n", status, status_reason(status));
  for (const HttpHeader& h : headers) head += fmt::format("{}: {}\r\n", h.name, h.value);
  head += "connection: close\r\n\r\n";
  return head;
}

}  // namespace

McpEventStream::McpEventStream(tcp::socket socket, std::chrono::milliseconds keep_alive_interval)
    : keep_alive_interval_(keep_alive_interval),
      socket_(std::move(socket)),
      strand_(net::make_strand(socket_.get_executor())),
      keep_alive_(strand_) {}

void McpEventStream::respond(unsigned status, std::vector<HttpHeader> headers, std::string body) {
  headers.push_back({"content-length", std::to_string(body.size())});
  enqueue(response_head(status, headers) + body, /*last=*/true);
}

void McpEventStream::open_stream(std::vector<HttpHeader> headers) {
  headers.insert(headers.begin(),
                 {{"content-type", "text/event-stream"}, {"cache-control", "no-cache"}});
  enqueue(response_head(200, headers) + "retry: 3000\n\n", /*last=*/false);
  net::post(strand_, [self = shared_from_this()] { self->arm_keep_alive(); });
}

void McpEventStream::send_event(std::string_view data, bool last) {
  enqueue(fmt::format("event: message\ndata: {}\n\n", data), last);
}

void McpEventStream::close() {
  net::post(strand_, [self = shared_from_this()] { self->shut(); });
}

void McpEventStream::enqueue(std::string bytes, bool last) {
  net::post(strand_, [self = shared_from_this(), bytes = std::move(bytes), last]() mutable {
    if (self->closed_ || self->finishing_) return;
    self->queue_.push_back(std::move(bytes));
    if (last) self->finishing_ = true;
    if (!self->writing_) self->write_next();
  });
}

void McpEventStream::write_next() {
  if (queue_.empty()) {
    writing_ = false;
    if (finishing_) shut();
    return;
  }
  writing_ = true;
  net::async_write(socket_, net::buffer(queue_.front()),
                   net::bind_executor(strand_, [self = shared_from_this()](
                                                   boost::system::error_code ec, std::size_t) {
                     self->queue_.pop_front();
                     if (ec) return self->shut();
                     self->write_next();
                   }));
}

void McpEventStream::arm_keep_alive() {
  if (closed_ || finishing_) return;
  keep_alive_.expires_after(keep_alive_interval_);
  keep_alive_.async_wait(
      net::bind_executor(strand_, [self = shared_from_this()](boost::system::error_code ec) {
        if (ec || self->closed_ || self->finishing_) return;
        self->queue_.emplace_back(":\n\n");
        if (!self->writing_) self->write_next();
        self->arm_keep_alive();
      }));
}

void McpEventStream::shut() {
  if (closed_) return;
  closed_ = true;
  keep_alive_.cancel();
  boost::system::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

}  // namespace tarnel::server
