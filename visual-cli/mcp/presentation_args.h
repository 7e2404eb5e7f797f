#pragma once
// `PresentationArgs`: the "presentation" of the agent tool `set_appearance`, the seven readability
// settings of the shared view, each optional and replaced by its default when left out:
//
//   "label_density"               number   1.0
//   "prioritize_selected_labels"  boolean  true
//   "prioritize_hovered_labels"   boolean  false
//   "edge_opacity"                number   1.0
//   "node_size_min"               number   4.0
//   "node_size_max"               number   22.0
//   "legend_visible"              boolean  true
//
// Read as `PresentationSettings` is (request/presentation_settings_reader.h: any JSON number
// rounded once to a 32-bit float, "invalid type: {found}, expected f32", "expected a boolean"; no
// range checked), except that a key outside the seven is refused at once, before its value is
// read: "unknown field `labels`, expected one of `label_density`, `prioritize_selected_labels`,
// `prioritize_hovered_labels`, `edge_opacity`, `node_size_min`, `node_size_max`,
// `legend_visible`". The array form lists the values in key order; missing ones at the end take
// their defaults, more than seven are "invalid length 8, expected 7 elements in sequence"; any
// other value is "invalid type: {found}, expected struct PresentationArgs".

#include <cstddef>
#include <string_view>

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"
#include "visual-cli/request/presentation_settings_reader.h"
#include "visual-core/model/presentation_settings.h"

namespace tarnel::server {

namespace json = engine::json;

// The agent's presentation settings are the viewer's own record.
using PresentationArgs = visual::PresentationSettings;

[[nodiscard]] const json::Record<PresentationArgs>& presentation_args_record();

[[nodiscard]] json::DecodeResult<PresentationArgs> read_presentation_args(json::Source& source);
[[nodiscard]] json::DecodeResult<PresentationArgs> deserialize_presentation_args_from_content(
    const json::Content& content);

// The key's index in key order (0 to 6), 7 for any other key: the viewer record's own keys.
inline constexpr auto* visit_presentation_args_field = &visit_presentation_settings_field;
inline constexpr auto* visit_presentation_args_field_bytes =
    &visit_presentation_settings_field_bytes;

}  // namespace tarnel::server
