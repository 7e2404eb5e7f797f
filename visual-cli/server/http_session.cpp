#include "visual-cli/server/http_session.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "visual-cli/server/connection_registry.h"
#include "visual-cli/server/request_checks.h"
#include "visual-cli/server/route_table.h"
#include "visual-cli/server/upgrade_connection.h"
#include "visual-cli/server/wire_response.h"

namespace tarnel::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

namespace {

// How long a closing connection keeps reading what the client still sends, and how much of it.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = 1024 * 1024;

// The one answer of a request: the first response handed to the responder wins; a responder
// dropped without answering answers 500, so the client is never left waiting.
class AnswerSlot {
 public:
  explicit AnswerSlot(std::shared_ptr<HttpSession> session, net::any_io_executor executor)
      : session_(std::move(session)), guard_(net::make_work_guard(executor)) {}
  AnswerSlot(const AnswerSlot&) = delete;
  AnswerSlot& operator=(const AnswerSlot&) = delete;
  ~AnswerSlot() {
    if (!answered_.exchange(true)) {
      deliver(plain_text_response(500, "internal error: the request was dropped unanswered\n"));
    }
  }

  void answer(HttpResponse response) {
    if (answered_.exchange(true)) return;
    deliver(std::move(response));
  }

 private:
  // Hands the answer to the connection's strand and lets go of the connection and the runtime: a
  // handler may keep its responder after answering.
  void deliver(HttpResponse response) {
    net::post(guard_->get_executor(),
              [session = std::move(session_), response = std::move(response)]() mutable {
                session->answer(std::move(response));
              });
    guard_.reset();
  }

  std::shared_ptr<HttpSession> session_;
  // Keeps the runtime serving while a handler works elsewhere (the blocking pool).
  std::optional<net::executor_work_guard<net::any_io_executor>> guard_;
  std::atomic<bool> answered_{false};
};

// The answer owed to a request that could not be read: 431 for a head past its limit, 400 for
// bytes that do not parse as HTTP/1.1, and none when the client went away or ran out of time.
std::optional<HttpResponse> unreadable_request_answer(beast::error_code ec) {
  std::optional<HttpResponse> answer;
  if (ec == http::error::header_limit) {
    answer = plain_text_response(431, "this request's line and headers exceed " +
                                          std::to_string(kRequestHeadLimit) + " bytes\n");
  } else if (ec == http::error::bad_line_ending || ec == http::error::bad_method ||
             ec == http::error::bad_target || ec == http::error::bad_version ||
             ec == http::error::bad_field || ec == http::error::bad_value ||
             ec == http::error::bad_content_length || ec == http::error::bad_transfer_encoding ||
             ec == http::error::bad_chunk || ec == http::error::bad_chunk_extension ||
             ec == http::error::bad_obs_fold || ec == http::error::multiple_content_length) {
    answer = plain_text_response(400, "this request is not well-formed HTTP/1.1\n");
  }
  if (answer) answer->close = true;
  return answer;
}

}  // namespace

HttpSession::HttpSession(net::ip::tcp::socket&& socket, std::shared_ptr<const Router> router,
                         std::shared_ptr<ConnectionRegistry> registry, std::uint16_t port,
                         ConnectionLimits limits)
    : stream_(std::move(socket)),
      router_(std::move(router)),
      registry_(std::move(registry)),
      port_(port),
      limits_(limits) {}

HttpSession::~HttpSession() { registry_->remove(this); }

void HttpSession::run() {
  net::dispatch(stream_.get_executor(),
                beast::bind_front_handler(&HttpSession::do_read_head, shared_from_this()));
}

void HttpSession::drain() {
  net::post(stream_.get_executor(), [self = shared_from_this()] {
    self->draining_ = true;
    if (self->idle_ && !self->taken_over_) {
      beast::error_code ec;
      self->stream_.socket().cancel(ec);
    }
  });
}

void HttpSession::do_read_head() {
  idle_ = true;
  if (draining_) return close();
  parser_.emplace();
  parser_->body_limit(kRequestBodyLimit);
  parser_->header_limit(kRequestHeadLimit);
  // A head that does not arrive in time fails the read (`error::timeout`): the connection closes.
  stream_.expires_after(limits_.request_head);
  http::async_read_header(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read_head(ec); });
}

HttpRequest HttpSession::request_head() const {
  const auto& message = parser_->get();
  HttpRequest request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  for (const auto& field : message) {
    request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  }
  return request;
}

void HttpSession::on_read_head(beast::error_code ec) {
  // A declared length over the limit is reported once the whole head is parsed: the head is
  // still checked first.
  const bool over_limit = ec == http::error::body_limit;
  if (ec && !over_limit) return refuse_unreadable(ec);
  stream_.expires_never();
  idle_ = false;
  const auto& message = parser_->get();
  version_ = message.version();
  client_keep_alive_ = message.keep_alive();
  head_request_ = message.method() == http::verb::head;
  HttpRequest head = request_head();
  if (auto refusal = refuse_request(head, port_)) return answer(std::move(*refusal));
  if (over_limit) return on_read_body(ec);
  if (parser_->is_done()) return on_read_body({});
  stream_.expires_after(limits_.request_body);
  // A client that waits for leave to send its body gets it now that the head has passed.
  if (ascii_iequals(message[http::field::expect], "100-continue")) {
    auto going_on =
        std::make_shared<http::response<http::empty_body>>(http::status::continue_, version_);
    return http::async_write(
        stream_, *going_on,
        [self = shared_from_this(), going_on](beast::error_code e, std::size_t) {
          if (e) return self->close();
          self->read_body();
        });
  }
  read_body();
}

void HttpSession::read_body() {
  // A body that stops coming fails the read (`error::timeout`): the connection closes, as for a
  // head. The clock started with the head's end (on_read_head), the "go on" answer included.
  http::async_read(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code e, std::size_t) { self->on_read_body(e); });
}

void HttpSession::on_read_body(beast::error_code ec) {
  stream_.expires_never();
  if (ec == http::error::body_limit) {
    HttpResponse response =
        plain_text_response(413, "Failed to buffer the request body: length limit exceeded");
    response.close = true;
    return answer(std::move(response));
  }
  if (ec) return refuse_unreadable(ec);
  HttpRequest request = request_head();
  request.body = std::move(parser_->get().body());
  route(std::move(request));
}

Responder HttpSession::make_responder() {
  auto slot = std::make_shared<AnswerSlot>(shared_from_this(), stream_.get_executor());
  return [slot](HttpResponse response) { slot->answer(std::move(response)); };
}

void HttpSession::route(HttpRequest request) {
  const RouteMatch match = match_route(request.method, request.target);
  if (match.kind == RouteMatch::Kind::MethodNotAllowed) {
    HttpResponse response;
    response.status = 405;
    response.headers.push_back({"allow", std::string(match.allow)});
    return answer(std::move(response));
  }
  if (match.kind == RouteMatch::Kind::Fallback) {
    return router_->fallback.answer(router_->state, std::move(request), make_responder());
  }
  const Route& target = router_->routes[match.route];
  const RouteHandler& handler = target.handler;
  if (handler.take_over &&
      (!handler.answer || (handler.takes_over && handler.takes_over(request)))) {
    taken_over_ = true;
    registry_->remove(this);
    // The handler receives the whole request, its body included.
    parser_->get().body() = std::move(request.body);
    auto connection = std::make_unique<UpgradeConnection>(
        UpgradeConnection{std::move(stream_), std::move(buffer_), parser_->release(), registry_});
    return handler.take_over(target.state, std::move(connection));
  }
  handler.answer(target.state, std::move(request), make_responder());
}

void HttpSession::refuse_unreadable(beast::error_code ec) {
  std::optional<HttpResponse> refusal = unreadable_request_answer(ec);
  if (!refusal) return close();
  stream_.expires_never();
  idle_ = false;
  // Nothing of the request was read: the answer has a body whatever the previous request was.
  head_request_ = false;
  answer(std::move(*refusal));
}

void HttpSession::answer(HttpResponse response) {
  pending_ = std::move(response);
  keep_alive_ = client_keep_alive_ && !pending_.close && !draining_;
  response_ = wire_response(pending_, version_, !head_request_, keep_alive_);
  http::async_write(
      stream_, response_,
      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_write(ec); });
}

void HttpSession::on_write(beast::error_code ec) {
  pending_ = {};
  if (ec) return close();
  if (!keep_alive_) return linger();
  do_read_head();
}

void HttpSession::linger() {
  beast::error_code ignored;
  stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
  stream_.expires_after(kLingerTime);
  linger_read();
}

void HttpSession::linger_read() {
  stream_.async_read_some(net::buffer(discard_),
                          [self = shared_from_this()](beast::error_code e, std::size_t n) {
                            self->lingered_ += n;
                            if (e || self->lingered_ > kLingerBytes) return self->close();
                            self->linger_read();
                          });
}

void HttpSession::close() {
  beast::error_code ignored;
  stream_.socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
  stream_.socket().close(ignored);
}

}  // namespace tarnel::server
