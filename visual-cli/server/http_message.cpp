/*
 * Builds plain-text answers and reads parts of a received request. The path and header values come
 * back as views into the request's own strings, so they hold only while that request lives
 * unchanged.
 */
#include "visual-cli/server/http_message.h"

#include <utility>

namespace tarnel::server {

namespace {

// Folds A to Z alone, whatever the locale: 'H' (72) becomes 'h' (104).
char http_ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (http_ascii_lower(a[i]) != http_ascii_lower(b[i])) return false;
  }
  return true;
}

std::string_view HttpRequest::path() const {
  const std::string_view raw = target;
  // Without a "?" `find` gives npos, and `substr` then keeps the whole target.
  return raw.substr(0, raw.find('?'));
}

std::vector<std::string_view> HttpRequest::header_values(std::string_view name) const {
  std::vector<std::string_view> out;
  for (const HttpHeader& header : headers) {
    if (ascii_iequals(header.name, name)) out.push_back(header.value);
  }
  return out;
}

HttpResponse plain_text_response(unsigned status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.headers.push_back({"content-type", std::string(kPlainTextType)});
  response.body = std::move(body);
  return response;
}

}  // namespace tarnel::server
