/*
 * Decides from a request's head alone whether it may proceed, giving either a finished 403 answer
 * or nothing. Host is tested first, then Origin on the paths that need it. Both come down to the
 * same comparison of name and port, Origin after its scheme is removed.
 */
#include "visual-cli/server/request_checks.h"

#include <fmt/format.h>

#include <array>
#include <string>
#include <string_view>

namespace tarnel::server {

namespace {

constexpr std::array<std::string_view, 3> kLoopbackNames = {"127.0.0.1", "localhost", "[::1]"};

bool is_loopback_name(std::string_view name) {
  for (std::string_view loopback : kLoopbackNames) {
    if (ascii_iequals(name, loopback)) return true;
  }
  return false;
}

// "name:port" (or a bare name when the port is 80) naming this server.
bool names_this_server(std::string_view authority, std::uint16_t port) {
  // The bare name goes first because "[::1]" itself contains colons and must not be split at one.
  if (is_loopback_name(authority)) return port == 80;
  // The last colon separates the port: "[::1]:8080" gives "[::1]" and "8080".
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return false;
  // The port is compared as text, so "08080" does not match 8080.
  return is_loopback_name(authority.substr(0, colon)) &&
         authority.substr(colon + 1) == std::to_string(port);
}

bool host_is_accepted(const HttpRequest& head, std::uint16_t port) {
  const auto hosts = head.header_values("host");
  // A missing Host gives zero values and a repeated one at least two; both fail before `front()`
  // is reached.
  return hosts.size() == 1 && names_this_server(hosts.front(), port);
}

bool origin_is_checked(std::string_view path) {
  return path.starts_with("/api/") || path == "/ws" || path == "/mcp";
}

bool origin_is_accepted(const HttpRequest& head, std::uint16_t port) {
  const auto origins = head.header_values("origin");
  if (origins.empty()) return true;
  if (origins.size() != 1) return false;
  constexpr std::string_view kScheme = "http://";
  const std::string_view origin = origins.front();
  return origin.starts_with(kScheme) && names_this_server(origin.substr(kScheme.size()), port);
}

HttpResponse refusal(std::string body) {
  HttpResponse response = plain_text_response(403, std::move(body));
  // The body is still unread at this point; on a connection kept open its bytes would be parsed as
  // the next request.
  response.close = true;
  return response;
}

}  // namespace

std::optional<HttpResponse> refuse_request(const HttpRequest& head, std::uint16_t port) {
  const std::string_view path = head.path();
  if (!host_is_accepted(head, port)) {
    if (path == "/mcp") return refusal("Forbidden: Host header is not allowed");
    return refusal(
        fmt::format("this server answers only requests addressed to 127.0.0.1:{} or localhost:{}\n",
                    port, port));
  }
  if (origin_is_checked(path) && !origin_is_accepted(head, port)) {
    return refusal(fmt::format(
        "cross-origin requests are refused; open http://127.0.0.1:{}/ instead\n", port));
  }
  return std::nullopt;
}

}  // namespace tarnel::server
