#pragma once
// Member writers shared by the wire records, beside the compact writer's own (`field_u32`,
// `field_i32`, `field_bool`, `field_string`, `field_f32`, `field_f64`, `field_optional_u64`,
// `field_optional_string`, `field_strings`, `field_u32s` of json::JsonWriter). A member is a comma
// unless it is the object's first, the key as a JSON string, a colon and the value; the writer
// tracks the comma. Each is one serialization that writes into a buffer or counts into a
// `json::ByteLimitedWriter` (wire_values.h).

#include <span>
#include <string>
#include <string_view>

#include "engine/base/json/value_tree.h"
#include "engine/base/json/writer.h"
#include "visual-core/model/appearance.h"
#include "visual-core/model/bookmark_layout.h"
#include "visual-core/model/layout_kernel.h"
#include "visual-core/model/typed_value.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

// A member whose value is the kernel's name: "auto", "radial", "islands", "force", "geo",
// "simulation".
[[nodiscard]] engine::json::WriteStatus wire_write_field_layout_kernel(
    engine::json::JsonWriter& out, std::string_view key, LayoutKernel kernel);

// A member whose value is an array of typed values ("[]" when empty).
[[nodiscard]] engine::json::WriteStatus wire_write_field_typed_values(
    engine::json::JsonWriter& out, std::string_view key, std::span<const TypedValue> values);

// A member whose value is an array of view references ("highlighted", "selected").
[[nodiscard]] engine::json::WriteStatus wire_write_field_view_references(
    engine::json::JsonWriter& out, std::string_view key, std::span<const ViewReference> references);

// A member whose value is an array of texts ("columns", "warnings", candidate lists), "[]" when
// empty: the writer's own list member, under the name the reply records use.
[[nodiscard]] inline engine::json::WriteStatus write_string_list_field_json(
    engine::json::JsonWriter& out, std::string_view key, std::span<const std::string> items) {
  return out.field_strings(key, items);
}

// A member whose value is an array of node handles ("[]" when empty).
[[nodiscard]] engine::json::WriteStatus write_node_handles_field_json(
    engine::json::JsonWriter& out, std::string_view key, std::span<const NodeHandle> handles);

// A colour value (no key): [red,green,blue,alpha], each a 32-bit float or null when not finite.
[[nodiscard]] engine::json::WriteStatus wire_write_color(engine::json::JsonWriter& out,
                                                         const Rgba& color);

// An array of free JSON values, object keys sorted.
[[nodiscard]] engine::json::WriteStatus wire_write_json_values(
    engine::json::JsonWriter& out, std::span<const engine::json::Value> values);

// A bookmark's member "layout": {kernel_requested, kernel_chosen, seed (reference or null),
// positions [{reference, x, y}]}, coordinates 32-bit floats, null when not finite.
[[nodiscard]] engine::json::WriteStatus wire_write_field_bookmark_layout(
    engine::json::JsonWriter& out, const BookmarkLayout& layout);

}  // namespace tarnel::visual
