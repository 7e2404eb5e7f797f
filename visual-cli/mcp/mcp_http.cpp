#include "visual-cli/mcp/mcp_http.h"

#include "visual-cli/mcp/mcp_protocol.h"
#include "visual-cli/server/http_message.h"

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

std::string refusal_body(std::int32_t code, std::string_view message) {
  return jsonrpc_error_text(json::Value(nullptr), McpError{code, std::string(message)});
}

}  // namespace tarnel::server
