/*
 * Builds the agent endpoint's HTTP answers as plain response values, without touching a socket.
 * The one-message answer takes its headers from the same helper as the standalone stream, so both
 * kinds of stream open alike.
 */
#include "visual-cli/mcp/mcp_http.h"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "visual-cli/mcp/mcp_protocol.h"

namespace tarnel::server {

HttpResponse mcp_refusal(unsigned status, std::int32_t code, std::string_view message) {
  HttpResponse response;
  response.status = status;
  response.headers.push_back({"content-type", "application/json"});
  response.body = jsonrpc_error_text(json::Value(nullptr), McpError{code, std::string(message)});
  response.close = true;
  return response;
}

std::vector<HttpHeader> event_stream_headers(std::vector<HttpHeader> headers) {
  headers.insert(headers.begin(),
                 {{"content-type", "text/event-stream"}, {"cache-control", "no-cache"}});
  return headers;
}

HttpResponse mcp_event_answer(std::vector<HttpHeader> headers, std::string_view data) {
  HttpResponse response;
  response.headers = event_stream_headers(std::move(headers));
  // A blank line ends an event, so `data` must hold no line break.
  response.body = fmt::format("retry: 3000\n\nevent: message\ndata: {}\n\n", data);
  response.close = true;
  response.open_ended = true;
  return response;
}

}  // namespace tarnel::server
