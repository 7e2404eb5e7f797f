/*
 * Translates an `HttpResponse` into Boost.Beast messages: a full one whose body is borrowed, or
 * just the head as text when the body has no known end.
 */
#include "visual-cli/server/wire_response.h"

#include <sstream>

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/write.hpp>

namespace tarnel::server {

namespace http = boost::beast::http;

WireResponse wire_response(const HttpResponse& response, unsigned version, bool with_body,
                           bool keep_alive) {
  WireResponse out;
  out.version(version);
  out.result(response.status);
  // `insert` adds a field beside others of the same name, so repeated headers all survive.
  for (const HttpHeader& header : response.headers) out.insert(header.name, header.value);
  const char* data = response.static_body.empty()
                         ? response.body.data()
                         : reinterpret_cast<const char*>(response.static_body.data());
  const std::size_t size = response.body_size();
  if (!response.open_ended) out.content_length(size);
  // The length is set apart from the body, so a HEAD answer still announces the size it leaves
  // out.
  if (with_body) out.body() = boost::beast::span<const char>(data, size);
  out.keep_alive(keep_alive);
  return out;
}

std::string open_ended_head(const HttpResponse& response, unsigned version) {
  http::response<http::empty_body> head;
  head.version(version);
  head.result(response.status);
  for (const HttpHeader& header : response.headers) head.insert(header.name, header.value);
  // Follows `version`, since the HTTP version decides how the connection's fate is written.
  head.keep_alive(false);
  std::ostringstream text;
  text << head.base();
  return text.str();
}

}  // namespace tarnel::server
