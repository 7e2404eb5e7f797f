#pragma once
// The text encodings the graph exporters share. Every encoder appends to the caller's document
// buffer in place: plain runs of a text are copied whole, numbers go through std::to_chars, and
// nothing allocates for the common value kinds.
//   - `export_value_text`: one value as JSON-like text (the JSON and GraphML exports): numbers
//     plain (floats in shortest form without exponent, "null" when not finite), texts, dates and
//     timestamps as JSON strings, points and durations as small objects, nested values in their
//     tagged JSON form.
//   - `append_json_string`: a text as a JSON string, escaped as the one JSON writer escapes it;
//     bytes that are not UTF-8 are copied as they are.
//   - The `_utf8` forms write each ill-formed UTF-8 sequence (each maximal subpart, as Unicode
//     recommends and most decoders do) as U+FFFD instead, so the document stays UTF-8, and return
//     how many they replaced.
//   - `csv_quote_field`: one CSV field, quoted only when it holds a comma, a quote or a line break.
//   - `escape_xml_text`: XML character data and attribute text; characters that XML 1.0 cannot
//     carry at all are refused with a message naming the first one. U+0085, U+2028 and U+2029 are
//     written as character references: XML allows them raw, but some readers fold them into line
//     feeds and spaces, and a reference reads back as the character itself everywhere.
//   - `export_plain_text`: the cell text of a value (`value_to_export_text`) without a copy where
//     the value already holds it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "engine/datatypes/value.h"

namespace tarnel::engine {

void append_export_value_text(std::string& out, const Value& value);
[[nodiscard]] std::uint64_t append_export_value_text_utf8(std::string& out, const Value& value);
[[nodiscard]] std::string export_value_text(const Value& value);

void append_json_string(std::string& out, std::string_view text);
[[nodiscard]] std::uint64_t append_json_string_utf8(std::string& out, std::string_view text);

void append_csv_field(std::string& out, std::string_view field);
[[nodiscard]] std::string csv_quote_field(std::string_view field);

// Appends the escaped text, or returns "XML export cannot represent character U+{hex}" for the
// first character that cannot be written (what was appended before it stays in `out`).
[[nodiscard]] std::expected<void, std::string> append_xml_escaped(std::string& out,
                                                                  std::string_view text);
[[nodiscard]] std::expected<std::string, std::string> escape_xml_text(std::string_view text);

// The value's `value_to_export_text`: a view of the value's own text for strings, else the text
// written into `scratch` (overwritten). Valid while both live.
[[nodiscard]] std::string_view export_plain_text(const Value& value, std::string& scratch);

// Appends the decimal digits of `n`.
void append_decimal(std::string& out, std::uint64_t n);

}  // namespace tarnel::engine
