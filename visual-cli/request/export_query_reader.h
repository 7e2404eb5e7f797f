#pragma once
// The export route's query string, `ExportQuery`:
//
//   "format"  text  required ("missing field `format`")
//   "source"  text  "live-view"
//
// The string is split into key and value pairs and form-decoded ("+" is a space, "%2D" a hyphen);
// every value is a text, a key without "=" having the empty one. Each key at most once
// ("duplicate field `format`"); other keys are ignored. Refusals carry no position. The texts are
// not judged here: the export handler takes only the live view and parses the format itself.
//
//   deserialize_export_query("format=csv%2Dedges&download=1")  // {"csv-edges", "live-view"}

#include <string>
#include <string_view>

#include "engine/base/json/record_decoder.h"

namespace tarnel::server {

namespace json = engine::json;

struct ExportQuery {
  std::string format;
  std::string source = "live-view";

  friend bool operator==(const ExportQuery&, const ExportQuery&) = default;
};

[[nodiscard]] const json::Record<ExportQuery>& export_query_record();

// `query` is the text after "?", without it; a string that is not a well-formed query (a "%" not
// followed by two hexadecimal digits) is refused with "invalid query string: {why}".
[[nodiscard]] json::DecodeResult<ExportQuery> deserialize_export_query(std::string_view query);

}  // namespace tarnel::server
