#pragma once
// The vocabulary that the render and export requests share, and the readers of the render and
// export output bodies (the preview and download routes).
//
//   ImageFormat    "svg", "png"
//   RenderTheme    "dark", "light"
//   ExportFormat   "graphml", "gexf", "csv", "csv-edges", "json"
//   RenderSource   tagged by "type": "meta", "cypher" (the keys of `CypherRequest`), "expand"
//                  (the keys of `ExpandSource`), "live-view"; meta and live-view ignore every
//                  other key or element
//   ExpandSource   "node_type" (string, required), "relationship" (string or null), "direction"
//                  ("out", "in", "both"; default "both", null refused), "limit" (u32 or null);
//                  other keys skipped; array form [node_type, relationship, direction, limit]
//
// `RenderOutputSettings`, keys in this order, each optional:
//
//   "format"  ImageFormat  "svg"      "seed"    u32          0
//   "width"   u32          2000       "theme"   RenderTheme  "dark"
//   "height"  u32          1250       "kernel"  LayoutKernel "auto"
//
// The settings stand flattened in the render output body beside the capture keys
// (request/capture_output_reader.h) and "preview_digest" (string or null), so their values are
// read as buffered content: {"png":null} and {"png":{}} are png, {"png":1} "invalid type: integer
// `1`, expected unit", {} "invalid value: map, expected map with a single key"; null is refused
// like any other value of the wrong type ("invalid type: null, expected u32"). The export output
// body has the capture keys, "preview_digest", "include_identity" (boolean, default false) and
// "format" (ExportFormat, required), the last read straight from the text. In both bodies a key
// given twice is "duplicate field `k`", any key no part declares is ignored, and the capture keys
// are required.
//
// Picture format and theme read straight from JSON text take a name or {"name": null}; other
// shapes are the text reader's positioned syntax errors ("expected value").

#include <cstddef>
#include <string_view>

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"
#include "engine/base/json/tagged_union.h"
#include "visual-core/output/export.h"
#include "visual-core/output/output_render.h"
#include "visual-core/render/render_request.h"

namespace tarnel::server {

namespace json = engine::json;

[[nodiscard]] const json::Enum<visual::ImageFormat>& image_format_names();
[[nodiscard]] const json::Enum<visual::RenderTheme>& render_theme_names();
[[nodiscard]] const json::Enum<visual::ExportFormat>& export_format_names();
[[nodiscard]] const json::Record<visual::ExpandSource>& expand_source_record();
[[nodiscard]] const json::TaggedUnion<visual::RenderSource>& render_source_union();
[[nodiscard]] const json::Record<visual::RenderOutputSettings>& render_output_settings_record();
[[nodiscard]] const json::Record<visual::RenderOutputRequest>& render_output_request_record();
[[nodiscard]] const json::Record<visual::ExportOutputRequest>& export_output_request_record();

// One value at the position of a text source (the render body's "format", "theme", "source").
[[nodiscard]] json::DecodeResult<visual::ImageFormat> deserialize_image_format_from_json(
    json::Source& source);
[[nodiscard]] json::DecodeResult<visual::RenderTheme> deserialize_theme_from_json(
    json::Source& source);
[[nodiscard]] json::DecodeResult<visual::RenderSource> deserialize_render_source_from_json(
    json::Source& source);

// Takes the six settings keys out of `collection` and reads them.
[[nodiscard]] json::DecodeResult<visual::RenderOutputSettings>
deserialize_render_output_settings_from_flat(json::Content::Entries& collection);

// A whole body; errors carry the text position.
[[nodiscard]] json::DecodeResult<visual::RenderOutputRequest>
deserialize_render_output_request_from_json(std::string_view text);
[[nodiscard]] json::DecodeResult<visual::ExportOutputRequest>
deserialize_export_output_request_from_json(std::string_view text);

// Name matchers: the variant, or the unknown-name refusal ("unknown variant `PNG`, expected `svg`
// or `png`"). The render source tag gives its index 0 to 3.
[[nodiscard]] json::DecodeResult<visual::ImageFormat> visit_image_format_variant(
    std::string_view name);
[[nodiscard]] json::DecodeResult<visual::ImageFormat> visit_image_format_variant_bytes(
    std::string_view bytes);
[[nodiscard]] json::DecodeResult<visual::RenderTheme> visit_theme_variant(std::string_view name);
[[nodiscard]] json::DecodeResult<visual::RenderTheme> visit_theme_variant_bytes(
    std::string_view bytes);
[[nodiscard]] json::DecodeResult<visual::ExportFormat> visit_export_format_variant(
    std::string_view name);
[[nodiscard]] json::DecodeResult<std::size_t> visit_render_source_type_variant(
    std::string_view name);

// Key identifiers: the key's index in key order, one past the last for any other key.
// ExpandSource: "node_type" 0, "relationship" 1, "direction" 2, "limit" 3, other 4. Settings:
// "format" 0, "width" 1, "height" 2, "seed" 3, "theme" 4, "kernel" 5, other 6.
[[nodiscard]] std::size_t visit_expand_source_field(std::string_view name);
[[nodiscard]] std::size_t visit_render_settings_field(std::string_view name);
[[nodiscard]] std::size_t visit_render_settings_field_bytes(std::string_view bytes);

}  // namespace tarnel::server
