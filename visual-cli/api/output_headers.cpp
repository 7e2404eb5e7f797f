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

std::string_view export_content_type(visual::ExportFormat format) {
  switch (format) {
    case visual::ExportFormat::Graphml:
    case visual::ExportFormat::Gexf:
      return "application/xml; charset=utf-8";
    case visual::ExportFormat::Csv:
    case visual::ExportFormat::CsvEdges:
      return "text/csv; charset=utf-8";
    case visual::ExportFormat::Json:
      break;
  }
  return "application/json; charset=utf-8";
}

}  // namespace tarnel::server
