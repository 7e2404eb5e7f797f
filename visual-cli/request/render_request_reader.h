#pragma once
// The render route's body, `RenderRequest` (visual-core/render/render_request.h), keys in field
// order:
//
//   "source"  RenderSource (render_settings_reader.h)          required
//   "format"  "svg" or "png"                                   "svg"
//   "width"   u32, pixels                                      2000
//   "height"  u32, pixels                                      1250
//   "seed"    u64                                              0
//   "theme"   "dark" or "light"                                "dark"
//   "kernel"  a layout kernel name, or null                    none: the renderer chooses
//
// An object, keys in any order, each at most once ("duplicate field `width`"), other keys skipped;
// or an array of the values in field order, those after "source" left off from the end as they
// please ("invalid length 0, expected struct RenderRequest with 7 elements" for []). Any other
// value is "invalid type: {found}, expected struct RenderRequest". Only types are tested here: the
// renderer bounds the size and looks the expanded node type up. Every refusal carries its text
// position; an eighth element or text after the body is the text reader's "trailing characters".

#include <optional>
#include <string_view>

#include "engine/base/json/record_decoder.h"
#include "visual-core/model/layout_kernel.h"
#include "visual-core/render/render_request.h"

namespace tarnel::server {

namespace json = engine::json;

[[nodiscard]] const json::Record<visual::RenderRequest>& render_request_record();

// A whole render body.
[[nodiscard]] json::DecodeResult<visual::RenderRequest> deserialize_render_request_from_json(
    std::string_view text);

// The next value of `source` as the render body's "kernel": null is none; a name as
// request_enums.h lists them, or {"name": null}.
[[nodiscard]] json::DecodeResult<std::optional<visual::LayoutKernel>>
deserialize_layout_kernel_from_json(json::Source& source);

}  // namespace tarnel::server
