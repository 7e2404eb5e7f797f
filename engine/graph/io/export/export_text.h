#pragma once
// The text encodings the graph exporters share.
//   - `export_value_text`: one value as JSON-like text (the JSON and GraphML exports): numbers
//     plain (floats in shortest form without exponent, "null" when not finite), texts, dates and
//     timestamps as JSON strings, points and durations as small objects, nested values in their
//     tagged JSON form.
//   - `append_json_string`: a text as a JSON string, through the one JSON writer.
//   - `csv_quote_field`: one CSV field, quoted only when it holds a comma, a quote or a line break.
//   - `escape_xml_text`: XML character data and attribute text; characters that XML 1.0 cannot
//     carry at all are refused with a message naming the first one.

#include <expected>
#include <string>
#include <string_view>

#include "engine/datatypes/value.h"

namespace tarnel::engine {

void append_export_value_text(std::string& out, const Value& value);
[[nodiscard]] std::string export_value_text(const Value& value);

void append_json_string(std::string& out, std::string_view text);

[[nodiscard]] std::string csv_quote_field(std::string_view field);

// Appends the escaped text, or returns "XML export cannot represent character U+{hex}" for the
// first character that cannot be written (what was appended before it stays in `out`).
[[nodiscard]] std::expected<void, std::string> append_xml_escaped(std::string& out,
                                                                  std::string_view text);
[[nodiscard]] std::expected<std::string, std::string> escape_xml_text(std::string_view text);

}  // namespace tarnel::engine
