#pragma once
// The server's plain request and response records, free of the HTTP library, so that route
// handlers and the request checks stay small to include and easy to test.
//
// `HttpRequest` is one request as received: the method and the request target exactly as sent
// (routes match the raw path: case-sensitive, no percent-decoding), every header in arrival order
// (repeated names kept), and the body. `HttpResponse` is what a handler answers; the connection
// adds the content length and keeps the connection open unless `close` is set or the client asked.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::server {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method;
  std::string target;
  std::vector<HttpHeader> headers;
  std::string body;

  // The target up to its first "?", as sent.
  [[nodiscard]] std::string_view path() const;
  // The values of every header called `name` (ASCII case-insensitive), in arrival order.
  [[nodiscard]] std::vector<std::string_view> header_values(std::string_view name) const;
};

struct HttpResponse {
  unsigned status = 200;
  std::vector<HttpHeader> headers;
  std::string body;
  // Bytes with static storage (an embedded file) sent instead of `body` when not empty.
  std::span<const std::uint8_t> static_body;
  // Close the connection after this answer.
  bool close = false;
  // Send no length: the body ends where the connection does (an event stream that carries one
  // answer). Requires `close`.
  bool open_ended = false;

  [[nodiscard]] std::size_t body_size() const {
    return static_body.empty() ? body.size() : static_body.size();
  }
};

inline constexpr std::string_view kPlainTextType = "text/plain; charset=utf-8";

// A response with `body` as "text/plain; charset=utf-8".
[[nodiscard]] HttpResponse plain_text_response(unsigned status, std::string body);

// ASCII case-insensitive equality.
[[nodiscard]] bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace tarnel::server
