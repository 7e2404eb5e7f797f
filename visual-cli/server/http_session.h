#pragma once
// `HttpSession`: one HTTP/1.1 connection, served on its own strand, one request at a time:
//
//   read the head -> check Host and Origin (request_checks.h) -> read the body (at most 16 MiB)
//   -> route -> the handler answers -> write -> next request, or close.
//
// A head must arrive whole within the limit of connection_limits.h (30 s), counted from the
// opening of the connection or from the answer to its previous request, and its body within the
// body limit (30 s) of the head's end; otherwise the connection closes unanswered. Once the body
// is in, no time limit applies to the connection.
//
// A client that sent "Expect: 100-continue" is told to go on once the head has passed the checks.
// A refused request is answered 403 and the connection closes before its body is read, so no
// handler runs and no job starts. A body over the limit is answered 413 "Failed to buffer the
// request body: length limit exceeded" and the connection closes. A HEAD request gets the
// headers of its GET answer and no body. A connection that closes after an answer first stops
// sending, then reads and discards what the client still sends for a short while, so the answer
// is not lost to a reset.
//
// Draining (shutdown): an idle connection (waiting for a request head) closes; a request in
// flight is answered and its connection then closes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "visual-cli/server/connection_limits.h"
#include "visual-cli/server/http_message.h"
#include "visual-cli/server/router.h"
#include "visual-cli/server/wire_response.h"

namespace tarnel::server {

class ConnectionRegistry;

// Every request body is limited to this many bytes.
inline constexpr std::uint64_t kRequestBodyLimit = 16 * 1024 * 1024;
// Every request line and its headers together are limited to this many bytes: room for the
// cookies a browser sends to 127.0.0.1, which every local port shares.
inline constexpr std::uint32_t kRequestHeadLimit = 64 * 1024;

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(boost::asio::ip::tcp::socket&& socket, std::shared_ptr<const Router> router,
              std::shared_ptr<ConnectionRegistry> registry, std::uint16_t port,
              ConnectionLimits limits);
  ~HttpSession();

  // Starts reading the first request. Requires: owned by a shared_ptr.
  void run();
  // Asks the connection to drain; from any thread.
  void drain();
  // Answers the request in flight; on the session's strand.
  void answer(HttpResponse response);

 private:
  void do_read_head();
  void on_read_head(boost::beast::error_code ec);
  void read_body();
  void on_read_body(boost::beast::error_code ec);
  // Answers a request that could not be read, when an answer is owed, and closes.
  void refuse_unreadable(boost::beast::error_code ec);
  void route(HttpRequest request);
  void on_write(boost::beast::error_code ec);
  void linger();
  void linger_read();
  void close();
  [[nodiscard]] HttpRequest request_head() const;
  [[nodiscard]] Responder make_responder();

  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  WireResponse response_;
  // The answer being written (owns the bytes `response_` points at).
  HttpResponse pending_;
  std::shared_ptr<const Router> router_;
  std::shared_ptr<ConnectionRegistry> registry_;
  std::uint16_t port_;
  ConnectionLimits limits_;

  // All below touched only on the strand.
  // Waiting for a request head: a drain closes the connection now.
  bool idle_ = true;
  bool draining_ = false;
  bool taken_over_ = false;
  bool head_request_ = false;
  bool client_keep_alive_ = false;
  bool keep_alive_ = false;
  unsigned version_ = 11;
  std::size_t lingered_ = 0;
  std::array<char, 4096> discard_{};
};

}  // namespace tarnel::server
