#pragma once
// An `HttpResponse` as the HTTP library's message, the one form in which the server writes its
// answers: on its own connections (http_session.h) and on connections a handler took over
// (upgrade_connection.h). Brings Boost.Beast with it.

#include <string>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/span_body.hpp>

#include "visual-cli/server/http_message.h"

namespace tarnel::server {

using WireResponse = boost::beast::http::response<boost::beast::http::span_body<const char>>;

// `response` for a request of `version` (10 or 11): its status, its headers in order, its body's
// length (unless it is open-ended) and the connection's fate ("Connection: close" unless
// `keep_alive`). The body points into
// `response`, which must outlive the write; a HEAD request's answer (`with_body` false) has none.
[[nodiscard]] WireResponse wire_response(const HttpResponse& response, unsigned version,
                                         bool with_body, bool keep_alive);

// The head of an answer whose body runs until the connection closes, for a request of `version`:
// the status line, `response`'s headers in order and "Connection: close", with no length.
[[nodiscard]] std::string open_ended_head(const HttpResponse& response, unsigned version);

}  // namespace tarnel::server
