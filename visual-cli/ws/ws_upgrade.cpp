/*
 * Decides whether a request on the WebSocket route becomes a session or gets a plain-text refusal.
 * The handler gathers views of the request's method and headers into an UpgradeHead, a check
 * without side effects names the first refusal, and ownership of the connection then moves either
 * to the refusal writer or to the session. Those views point into the request that the connection
 * owns, so the check has to be over before the connection is moved.
 */
#include "visual-cli/ws/ws_upgrade.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <utility>

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/write.hpp>

#include "visual-cli/server/upgrade_connection.h"
#include "visual-cli/ws/websocket_session.h"

namespace tarnel::server {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;

// Takes each byte as unsigned char, since std::tolower is undefined for the negative values that
// bytes above 0x7F have where char is signed.
std::string ws_upgrade_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The view is valid only while the request lives. A missing header gives nullopt, an empty one an
// empty view, and of a repeated header the first is taken.
std::optional<std::string_view> ws_upgrade_field(const http::request<http::string_body>& request,
                                                 http::field field) {
  const auto found = request.find(field);
  if (found == request.end()) return std::nullopt;
  return found->value();
}

// Writes the refusal and closes the connection once it is written.
void ws_refuse(std::unique_ptr<UpgradeConnection> connection, UpgradeRefusal refusal) {
  // On the heap because async_write keeps only a reference to the message and returns before the
  // bytes are sent.
  auto response = std::make_shared<http::response<http::string_body>>(
      static_cast<http::status>(refusal.status), connection->request.version());
  response->set(http::field::content_type, "text/plain; charset=utf-8");
  response->body() = std::string(refusal.text);
  // Derives Content-Length from the body, so it has to follow the body's assignment.
  response->prepare_payload();
  response->keep_alive(false);
  // Shared so that the completion handler can hold the stream; its two captures keep connection
  // and response alive until the write ends.
  auto owned = std::shared_ptr<UpgradeConnection>(std::move(connection));
  http::async_write(owned->stream, *response, [owned, response](beast::error_code, std::size_t) {
    beast::error_code ignored;
    owned->stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    owned->stream.socket().close(ignored);
  });
}

}  // namespace

std::optional<UpgradeRefusal> ws_upgrade_refusal(const UpgradeHead& head) {
  if (head.method != "GET") return UpgradeRefusal{405, "Request method must be `GET`"};
  // A substring test, as the header may be a list: "keep-alive, Upgrade" passes. The Upgrade
  // header below is compared whole.
  if (!head.connection || ws_upgrade_lower(*head.connection).find("upgrade") == std::string::npos) {
    return UpgradeRefusal{400, "Connection header did not include 'upgrade'"};
  }
  if (!head.upgrade || ws_upgrade_lower(*head.upgrade) != "websocket") {
    return UpgradeRefusal{400, "`Upgrade` header did not include 'websocket'"};
  }
  if (!head.key) return UpgradeRefusal{400, "`Sec-WebSocket-Key` header missing"};
  if (!head.websocket_version || *head.websocket_version != "13") {
    return UpgradeRefusal{400, "`Sec-WebSocket-Version` header did not include '13'"};
  }
  if (head.version < 11) {
    return UpgradeRefusal{
        426, "WebSocket request couldn't be upgraded since no upgrade state was present"};
  }
  return std::nullopt;
}

RouteHandler handle_ws() {
  RouteHandler handler;
  handler.take_over = [](const AppState& state, std::unique_ptr<UpgradeConnection> connection) {
    const auto& request = connection->request;
    UpgradeHead head;
    head.method = request.method_string();
    head.version = request.version();
    head.connection = ws_upgrade_field(request, http::field::connection);
    head.upgrade = ws_upgrade_field(request, http::field::upgrade);
    head.key = ws_upgrade_field(request, http::field::sec_websocket_key);
    head.websocket_version = ws_upgrade_field(request, http::field::sec_websocket_version);
    if (auto refusal = ws_upgrade_refusal(head)) {
      // The refusal's text views a string literal, not the request, so it stays valid after the
      // move.
      return ws_refuse(std::move(connection), *refusal);
    }
    WebSocketSession::start(std::move(connection), state);
  };
  return handler;
}

}  // namespace tarnel::server
