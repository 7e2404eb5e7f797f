#include "visual-cli/api/output_headers.h"

#include <algorithm>
#include <utility>

namespace tarnel::server {

bool header_value_sendable(std::string_view value) {
  return std::ranges::none_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 32 && byte != '\t') || byte == 127;
  });
}

void add_output_header(HttpResponse& response, std::string_view name, std::string value) {
  if (!header_value_sendable(value)) return;
  response.headers.push_back({std::string(name), std::move(value)});
}

}  // namespace tarnel::server
