#pragma once
// `ScalarArg`: the scalar value of the agent tools' predicate arguments. It has the first nine
// variants of `TypedValue` (request/typed_value_reader.h) with the same tags, index order and
// payloads ("unique-id" ... "duration"), and no null, list or map. It is read by the typed-value
// decoder with its own name in the texts ("invalid type: {found}, expected adjacently tagged enum
// ScalarArg", "struct variant ScalarArg::Point"), "value" required for every tag ("missing field
// `value`"), an index tag from 0 to 8 ("invalid value: integer `9`, expected variant index 0 <= i
// < 9"), and the nine names in "unknown variant `null`, expected one of `unique-id`, `int64`,
// `float64`, `string`, `boolean`, `date`, `timestamp`, `point`, `duration`".

#include <variant>

#include "engine/base/json/content.h"
#include "engine/base/json/decode.h"
#include "visual-core/model/typed_value.h"

namespace tarnel::server {

namespace json = engine::json;

struct ScalarArg {
  using TypedValue = visual::TypedValue;
  using Payload = std::variant<TypedValue::UniqueId, TypedValue::Int64, TypedValue::Float64,
                               TypedValue::String, TypedValue::Boolean, TypedValue::Date,
                               TypedValue::Timestamp, TypedValue::Point, TypedValue::Duration>;

  Payload payload;

  friend bool operator==(const ScalarArg&, const ScalarArg&) = default;
};

// The next value of any input kind.
[[nodiscard]] json::DecodeResult<ScalarArg> read_scalar_arg(json::Source& source);
[[nodiscard]] json::DecodeResult<ScalarArg> deserialize_scalar_arg_from_content(
    const json::Content& content);
// The payload of the tag with `index` (0 to 8).
[[nodiscard]] json::DecodeResult<ScalarArg> deserialize_scalar_arg_payload_from_content(
    std::size_t index, const json::Content& content);

// The index of a tag name; other names are refused with the nine-name text above.
[[nodiscard]] json::DecodeResult<std::size_t> visit_scalar_arg_type_variant(std::string_view name);
[[nodiscard]] json::DecodeResult<std::size_t> visit_scalar_arg_type_variant_bytes(
    std::string_view bytes);

}  // namespace tarnel::server

namespace tarnel::engine::json {

template <>
struct Decode<server::ScalarArg> {
  static DecodeResult<server::ScalarArg> decode(Source& s) { return server::read_scalar_arg(s); }
};

}  // namespace tarnel::engine::json
