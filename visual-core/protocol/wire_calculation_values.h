#pragma once
// The value-tree forms of the calculation records and the appearance mapping, for the shared
// snapshot's "calculations" and "appearance_mapping", the view-state tool and the saved bookmark
// document.
//
// Each is the record's one wire serialization (wire_appearance_records.h) run into the tree sink
// (wire_tree.h). Keys come out in ascending byte order ("edge_count", "elapsed_ms", "fields", "id",
// ...; "color", "color_state", "handle", "radius", "size_state"); colour components and radii are
// 32-bit floats widened to the double they are (0.38f is 0.3799999952316284); a non-finite number
// (an "elapsed_ms", a radius, a component) is null. A channel state is its text, "null" (a string)
// included, and an unmapped channel the literal null. The viewer core computes categories, radii
// and scope texts; these only write them. None of them can fail.

#include <optional>
#include <span>
#include <string_view>

#include "engine/base/json/value_tree.h"
#include "visual-core/model/appearance.h"
#include "visual-core/model/calculation.h"
#include "visual-core/model/record_cell.h"

namespace tarnel::visual {

// One calculation as an object.
[[nodiscard]] engine::json::Value serialize_calculation_meta_to_value(
    const CalculationMeta& calculation);
// The key "calculations": one object per calculation in the view's order ([] when none).
void serialize_calculations_field_to_value(engine::json::Object& object,
                                           std::span<const CalculationMeta> calculations);

[[nodiscard]] engine::json::Value serialize_appearance_mapping_to_value(
    const AppearanceMapping& mapping);
// The key "appearance_mapping".
void serialize_appearance_mapping_field_to_value(engine::json::Object& object,
                                                 const AppearanceMapping& mapping);

// The caller's key ("color_state", "size_state") holding the state's text, or null when the
// channel is not mapped.
void serialize_appearance_state_field_to_value(engine::json::Object& object, std::string_view key,
                                               std::optional<ChannelValueState> state);
// [red, green, blue, alpha], each widened, null where not finite.
[[nodiscard]] engine::json::Value serialize_rgba_to_value(const Rgba& color);

}  // namespace tarnel::visual
