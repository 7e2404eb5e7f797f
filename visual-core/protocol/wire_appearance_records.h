#pragma once
// The wire forms of the appearance and calculation records and of the calculated column values,
// one serialization each (wire_values.h): members in the order listed, absent optional values null,
// no member left out.
//
//   Appearance           {protocol_version, color_by (string|null), size_by (string|null),
//                         color_field (FieldRef|null), size_field (FieldRef|null)}
//   AppearanceNode       {handle, color ([r,g,b,a] f32, each null when not finite | null),
//                         radius (f32|null), color_state (state|null), size_state (state|null)}
//   AppearanceCategory   {value, color [r,g,b,a], count}
//   AppearanceMapping    {scope, nodes, categories, other_categories, size_min (value|null),
//                         size_max (value|null)}
//   CalculationMeta      {id, kind, input_stamp, input_subset_revision, scope, node_count,
//                         edge_count, fields, status, elapsed_ms (f64|null), semantics}
//   CalculationField     {field, label, value_type}
//   DerivedColumnValues  [[[calculation id, column], text, {"node index": value, ...}], ...],
//                        columns in key order, node indexes in ascending numeric order; only ever
//                        counted (a checkpoint's or a calculation set's size), never sent

#include <span>
#include <string_view>

#include "engine/base/json/writer.h"
#include "visual-core/model/appearance.h"
#include "visual-core/model/calculation.h"
#include "visual-core/model/presentation_settings.h"
#include "visual-core/model/record_cell.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

[[nodiscard]] engine::json::WriteStatus wire_write_appearance(engine::json::JsonWriter& out,
                                                              const Appearance& appearance);
// The member "appearance".
[[nodiscard]] engine::json::WriteStatus wire_write_field_appearance(engine::json::JsonWriter& out,
                                                                    const Appearance& appearance);

[[nodiscard]] engine::json::WriteStatus wire_write_appearance_node(engine::json::JsonWriter& out,
                                                                   const AppearanceNode& node);
[[nodiscard]] engine::json::WriteStatus wire_write_appearance_mapping(
    engine::json::JsonWriter& out, const AppearanceMapping& mapping);
// The member "appearance_mapping".
[[nodiscard]] engine::json::WriteStatus wire_write_field_appearance_mapping(
    engine::json::JsonWriter& out, const AppearanceMapping& mapping);

[[nodiscard]] engine::json::WriteStatus wire_write_calculation_meta(
    engine::json::JsonWriter& out, const CalculationMeta& calculation);
// A calculation list as one value (an element of an enclosing array).
[[nodiscard]] engine::json::WriteStatus wire_write_calculation_list(
    engine::json::JsonWriter& out, std::span<const CalculationMeta> calculations);
// The member "calculations".
[[nodiscard]] engine::json::WriteStatus wire_write_field_calculations(
    engine::json::JsonWriter& out, std::span<const CalculationMeta> calculations);
// The member "fields" of a calculation.
[[nodiscard]] engine::json::WriteStatus wire_write_field_calculation_fields(
    engine::json::JsonWriter& out, std::span<const CalculationField> fields);

// Every calculated column with its values, as one value.
[[nodiscard]] engine::json::WriteStatus wire_write_calculated_columns(
    engine::json::JsonWriter& out, const DerivedColumnValues& columns);

// An array of cells as one value (the cells of a record row).
[[nodiscard]] engine::json::WriteStatus wire_write_record_cells(engine::json::JsonWriter& out,
                                                                std::span<const RecordCell> cells);
// An array of view references as one value.
[[nodiscard]] engine::json::WriteStatus wire_write_reference_list(
    engine::json::JsonWriter& out, std::span<const ViewReference> references);
// The member "presentation".
[[nodiscard]] engine::json::WriteStatus wire_write_field_presentation(
    engine::json::JsonWriter& out, const PresentationSettings& settings);

}  // namespace tarnel::visual
