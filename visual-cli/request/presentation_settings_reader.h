#pragma once
// Reading `PresentationSettings`, the readability settings of the shared view, from the body of a
// "presentation" request, the "presentation" of a "style" request and the presentation route:
//
//   "label_density"               number   1.0
//   "prioritize_selected_labels"  boolean  true
//   "prioritize_hovered_labels"   boolean  false
//   "edge_opacity"                number   1.0
//   "node_size_min"               number   4.0
//   "node_size_max"               number   22.0
//   "legend_visible"              boolean  true
//
// Every key may be left out and then keeps the default beside it, so {} is the shared view's
// initial settings. A number is any JSON number rounded once to the nearest 32-bit float (beyond
// the float range an infinity of its sign); anything else, null included, is "invalid type:
// {found}, expected f32". The booleans take only true and false ("invalid type: {found}, expected
// a boolean"). No range is checked here: the shared view bounds the settings when it applies them.
// Keys match exactly, unknown keys are skipped, a repeated key is "duplicate field `k`".
//
// Where the record stands nested it may also be an array of the values in key order: a short
// array leaves the rest at their defaults, a long one is "invalid length 8, expected 7 elements in
// sequence". Any other value is "invalid type: {found}, expected struct PresentationSettings".

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"
#include "visual-core/model/presentation_settings.h"

namespace tarnel::server {

namespace json = engine::json;

// The seven keys above under `name`; the agent tools' `PresentationArgs` (mcp/presentation_args.h)
// is this record named "PresentationArgs", refusing unknown keys.
[[nodiscard]] json::Record<visual::PresentationSettings> presentation_settings_fields(
    std::string_view name);

[[nodiscard]] const json::Record<visual::PresentationSettings>& presentation_settings_record();

[[nodiscard]] json::DecodeResult<visual::PresentationSettings>
deserialize_presentation_settings_from_content(const json::Content& content);
[[nodiscard]] json::DecodeResult<visual::PresentationSettings> read_presentation_settings(
    json::Source& source);

// The key's index in key order (0 to 6), 7 for any other key.
[[nodiscard]] std::size_t visit_presentation_settings_field(std::string_view name);
[[nodiscard]] std::size_t visit_presentation_settings_field_bytes(std::string_view bytes);
// The same for a buffered key; a key that is not a string is another key.
[[nodiscard]] std::size_t presentation_settings_field_from_content(const json::Content& key);

// The next value as a 32-bit float: an integer converted directly (one rounding), a number with a
// fraction or exponent read as a double and narrowed; "invalid type: {found}, expected f32".
[[nodiscard]] json::DecodeResult<float> read_f32_number(json::Source& source);

// The index of a buffered key among `names`, names.size() for a non-string or unknown key.
[[nodiscard]] std::size_t buffered_key_index(std::span<const std::string> names,
                                             const json::Content& key);

}  // namespace tarnel::server
