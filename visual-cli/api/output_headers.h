#pragma once
// The headers of the file and image answers (exports, renders, output downloads), added under the
// rule of header values: a value holding a control byte other than horizontal tab (below 32) or
// the byte 127 cannot travel as a header, so that one header is left out and the others are sent.
// Bytes from 128 up are kept, so UTF-8 text goes out as its raw bytes.
//
//   add_output_header(response, "x-trnv-banner", "a\nb")  // not added
//   add_output_header(response, "x-trnv-note", "— ok")    // added, the em dash as 3 bytes

#include <string>
#include <string_view>

#include "visual-cli/server/http_message.h"
#include "visual-core/output/export.h"

namespace tarnel::server {

// True when `value` may be sent as a header value.
[[nodiscard]] bool header_value_sendable(std::string_view value);

// Appends the header `name: value` to `response` when the value is sendable.
void add_output_header(HttpResponse& response, std::string_view name, std::string value);

// The content type of an export file: "application/xml; charset=utf-8" for graphml and gexf,
// "text/csv; charset=utf-8" for both CSVs, "application/json; charset=utf-8" for json.
[[nodiscard]] std::string_view export_content_type(visual::ExportFormat format);

}  // namespace tarnel::server
