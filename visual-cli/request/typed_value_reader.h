#pragma once
// Reading typed values: a value with its type named beside it, tagged by "type" with the payload
// under "value" (an adjacently tagged enum).
//
//   tag            index  payload
//   "unique-id"     0     a string, kept verbatim (so are int64, date, timestamp)
//   "int64"         1     a string holding the decimal digits (a JSON number is refused)
//   "float64"       2     any JSON number ("f64")
//   "string"        3     a string
//   "boolean"       4     true or false
//   "date"          5     a string
//   "timestamp"     6     a string
//   "point"         7     an object {lat: f64, lon: f64}, other keys skipped
//   "duration"      8     an object {months: i32, days: i32, seconds: string}, other keys skipped
//   "null"          9     null, or no "value" at all
//   "list"         10     an array of typed values
//   "map"          11     an array of [key, typed value] pairs, in order, repeated keys kept
//
// Object form: "type" and "value" in either order, other keys skipped; a "value" met first is held
// back and read once the tag is known. The tag under "type" is a name string or a one-key object
// whose value is null (buffered content also takes {}): "invalid type: {found}, expected string or
// map", "invalid value: map, expected map with a single key", "invalid type: {found}, expected
// unit". Array form: exactly [tag, payload], the tag a name (in buffered content also an index,
// "invalid value: integer `12`, expected variant index 0 <= i < 12"; anything else "invalid type:
// {found}, expected variant identifier"), the payload required even for "null"; fewer elements
// are "invalid length {n}, expected adjacently tagged enum TypedValue", more "invalid length {n},
// expected 2 elements in sequence" (a value tree: "expected fewer elements in array"). Any other
// value is "invalid type: {found}, expected adjacently tagged enum TypedValue". Lists and maps nest
// as deep as the JSON reader allows.
//
// `ScalarArg` (mcp/scalar_arg.h) is read by the same decoder over the first nine tags, with its own
// name in the texts and "value" always required; `TypedValueForm` holds what differs.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/content.h"
#include "engine/base/json/decode.h"
#include "engine/base/json/value_tree.h"
#include "visual-core/model/typed_value.h"

namespace tarnel::server {

namespace json = engine::json;

// The differences between the adjacently tagged value types that share these rules.
struct TypedValueForm {
  std::string type_name;          // "TypedValue"
  std::vector<std::string> tags;  // accepted tag names, in index order (a prefix of all twelve)
  bool value_optional_for_null;   // whether {"type": "null"} needs no "value"
};

[[nodiscard]] const TypedValueForm& typed_value_form();

// The next value of any input kind, as a value of `form`.
[[nodiscard]] json::DecodeResult<visual::TypedValue> read_typed_value_of_form(
    json::Source& source, const TypedValueForm& form);
// The payload of the tag with index `tag` (below form.tags.size()).
[[nodiscard]] json::DecodeResult<visual::TypedValue> read_typed_value_payload(
    json::Source& source, std::size_t tag, const TypedValueForm& form);

[[nodiscard]] json::DecodeResult<visual::TypedValue> read_typed_value(json::Source& source);
// Null is absent; anything else is read as a typed value.
[[nodiscard]] json::DecodeResult<std::optional<visual::TypedValue>> read_optional_typed_value(
    json::Source& source);
// A JSON array of typed values ("invalid type: {found}, expected a sequence" otherwise).
[[nodiscard]] json::DecodeResult<std::vector<visual::TypedValue>> read_typed_value_list(
    json::Source& source);

[[nodiscard]] json::DecodeResult<visual::TypedValue> deserialize_typed_value_from_content(
    const json::Content& content);
// From a value tree read in place (stored bookmark members and derived values).
[[nodiscard]] json::DecodeResult<visual::TypedValue> deserialize_typed_value_from_value(
    const json::Value& value);
[[nodiscard]] json::DecodeResult<std::vector<visual::TypedValue>>
deserialize_typed_value_list_from_content(const json::Content& content);
[[nodiscard]] json::DecodeResult<visual::TypedValue> deserialize_typed_value_payload_from_content(
    visual::TypedValueType type, const json::Content& content);
[[nodiscard]] json::DecodeResult<visual::TypedValue> deserialize_typed_value_payload_from_value(
    visual::TypedValueType type, const json::Value& value);

// The tag named `name`; other names are refused with "unknown variant `x`, expected one of
// `unique-id`, ..., `map`" (invalid UTF-8 shown as U+FFFD).
[[nodiscard]] json::DecodeResult<visual::TypedValueType> visit_typed_value_type_variant(
    std::string_view name);
[[nodiscard]] json::DecodeResult<visual::TypedValueType> visit_typed_value_type_variant_bytes(
    std::string_view bytes);

}  // namespace tarnel::server

namespace tarnel::engine::json {

// Lets records, lists, optionals and pairs hold typed values.
template <>
struct Decode<visual::TypedValue> {
  static DecodeResult<visual::TypedValue> decode(Source& s) { return server::read_typed_value(s); }
};

}  // namespace tarnel::engine::json
