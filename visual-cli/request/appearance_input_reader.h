#pragma once
// Reading `AppearanceInput`, the channels that drive node colour and size, from the body of an
// "appearance" request, the "appearance" of a "style" request and the appearance route:
//
//   "color_by"     string or null              legacy: a source property for colour
//   "size_by"      string or null              legacy: a source property for size
//   "color_field"  field reference or null     canonical colour channel (field_ref_reader.h)
//   "size_field"   field reference or null     canonical size channel
//
// Each key keeps three states, absent, null and a value, so that the legacy name of a channel can
// be compared with its canonical reference: when both members of a pair were sent they must agree
// (appearance_input.h), else the whole record is refused with "legacy and canonical appearance
// fields contradict each other". The record handed on has passed that check and has its legacy
// names folded: absent for both absent and null, or the name; the canonical references keep their
// three states. A name that is not a string is "invalid type: {found}, expected a string"; a
// reference is refused as field_ref_reader.h says. Keys match exactly, unknown keys are skipped, a
// repeated key is "duplicate field `k`".
//
// Where the record stands nested it may also be an array of the values in key order: a short
// array leaves the rest absent, a long one is "invalid length 5, expected 4 elements in sequence".
// Any other value is "invalid type: {found}, expected struct AppearanceInput".

#include <cstddef>
#include <optional>
#include <string_view>

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"
#include "visual-core/model/request.h"

namespace tarnel::server {

namespace json = engine::json;

// The record as sent, before the check.
[[nodiscard]] const json::Record<visual::AppearanceInput>& appearance_input_record();

// The record after the check, legacy names folded.
[[nodiscard]] json::DecodeResult<visual::AppearanceInput> deserialize_appearance_input_from_content(
    const json::Content& content);
[[nodiscard]] json::DecodeResult<visual::AppearanceInput> read_appearance_input(
    json::Source& source);

// Runs the appearance check on a record as sent; its refusal becomes the decode error's message.
[[nodiscard]] json::DecodeResult<visual::AppearanceInput> check_appearance_input(
    visual::AppearanceInput input);

// Null is none; anything else is a field reference.
[[nodiscard]] json::DecodeResult<std::optional<visual::FieldRef>>
deserialize_optional_field_ref_from_content(const json::Content& content);

// The key's index in key order (0 to 3), 4 for any other key.
[[nodiscard]] std::size_t visit_appearance_input_field_bytes(std::string_view bytes);
[[nodiscard]] std::size_t appearance_input_field_from_content(const json::Content& key);

}  // namespace tarnel::server
