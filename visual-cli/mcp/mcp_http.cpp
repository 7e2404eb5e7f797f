#include "visual-cli/mcp/mcp_http.h"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "visual-cli/mcp/mcp_protocol.h"

namespace tarnel::server {

bool has_media_type(std::string_view header, std::string_view type) {
  // A list of media ranges, each possibly with parameters.
  std::size_t start = 0;
  while (start <= header.size()) {
    std::size_t end = header.find(',', start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view range = header.substr(start, end - start);
    if (auto semi = range.find(';'); semi != std::string_view::npos) range = range.substr(0, semi);
    while (!range.empty() && (range.front() == ' ' || range.front() == '\t'))
      range.remove_prefix(1);
    while (!range.empty() && (range.back() == ' ' || range.back() == '\t')) range.remove_suffix(1);
    if (ascii_iequals(range, type)) return true;
    start = end + 1;
  }
  return false;
}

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
  response.body = fmt::format("retry: 3000\n\nevent: message\ndata: {}\n\n", data);
  response.close = true;
  response.open_ended = true;
  return response;
}

}  // namespace tarnel::server
