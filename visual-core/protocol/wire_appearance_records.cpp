/*
 * Turns appearance, calculation and calculated-column records into JSON by issuing JsonWriter
 * calls in the order of the wire form. Plain record writers emit one complete value, so they fit
 * after a key or inside an array; the wire_write_field_ functions put a fixed key in front of such
 * a value and need an object already open. Larger records are built from smaller ones, as a
 * mapping is from its nodes. TARNEL_TRY_VOID hands a failed write straight back, which skips the
 * closing calls, so output left behind by a failure is incomplete JSON.
 */
#include "visual-core/protocol/wire_appearance_records.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "visual-core/protocol/wire_layout_records.h"
#include "visual-core/protocol/wire_members.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_values.h"

namespace tarnel::visual {
namespace json = engine::json;

// The channel texts and the field references are written independently. Nothing here checks that
// color_by agrees with color_field, so one can hold a value while the other is null.
json::WriteStatus wire_write_appearance(json::JsonWriter& out, const Appearance& appearance) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_u32("protocol_version", appearance.protocol_version));
  TARNEL_TRY_VOID(out.field_optional_string("color_by", appearance.color_by));
  TARNEL_TRY_VOID(out.field_optional_string("size_by", appearance.size_by));
  TARNEL_TRY_VOID(wire_write_field_optional_field_ref(out, "color_field", appearance.color_field));
  TARNEL_TRY_VOID(wire_write_field_optional_field_ref(out, "size_field", appearance.size_field));
  return out.end_object();
}

json::WriteStatus wire_write_field_appearance(json::JsonWriter& out, const Appearance& appearance) {
  TARNEL_TRY_VOID(out.key("appearance"));
  return wire_write_appearance(out, appearance);
}

json::WriteStatus wire_write_appearance_node(json::JsonWriter& out, const AppearanceNode& node) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.key("handle"));
  TARNEL_TRY_VOID(wire_write_node_handle(out, node.handle));
  TARNEL_TRY_VOID(out.key("color"));
  // The key is already out, so a value has to follow it. An unset color becomes null here, which
  // keeps the key and value paired.
  TARNEL_TRY_VOID(node.color ? wire_write_color(out, *node.color) : out.null());
  // A radius that is not finite is written null by the writer's float rule.
  TARNEL_TRY_VOID(out.key("radius"));
  TARNEL_TRY_VOID(node.radius ? out.f32(*node.radius) : out.null());
  TARNEL_TRY_VOID(wire_write_field_value_state(out, "color_state", node.color_state));
  TARNEL_TRY_VOID(wire_write_field_value_state(out, "size_state", node.size_state));
  return out.end_object();
}

// Nodes and categories keep the order the mapping holds them in; nothing is sorted, merged or
// dropped here. An empty list still comes out as [], so a reader can rely on both arrays being
// present.
json::WriteStatus wire_write_appearance_mapping(json::JsonWriter& out,
                                                const AppearanceMapping& mapping) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_string("scope", mapping.scope));
  TARNEL_TRY_VOID(out.key("nodes"));
  TARNEL_TRY_VOID(out.begin_array());
  for (const AppearanceNode& node : mapping.nodes) {
    TARNEL_TRY_VOID(wire_write_appearance_node(out, node));
  }
  TARNEL_TRY_VOID(out.end_array());
  TARNEL_TRY_VOID(out.key("categories"));
  TARNEL_TRY_VOID(out.begin_array());
  for (const AppearanceCategory& category : mapping.categories) {
    TARNEL_TRY_VOID(out.begin_object());
    TARNEL_TRY_VOID(out.key("value"));
    TARNEL_TRY_VOID(wire_write_typed_value(out, category.value));
    TARNEL_TRY_VOID(out.key("color"));
    TARNEL_TRY_VOID(wire_write_color(out, category.color));
    TARNEL_TRY_VOID(out.field_u32("count", category.count));
    TARNEL_TRY_VOID(out.end_object());
  }
  TARNEL_TRY_VOID(out.end_array());
  TARNEL_TRY_VOID(out.field_u32("other_categories", mapping.other_categories));
  TARNEL_TRY_VOID(wire_write_field_typed_value(out, "size_min", mapping.size_min));
  TARNEL_TRY_VOID(wire_write_field_typed_value(out, "size_max", mapping.size_max));
  return out.end_object();
}

json::WriteStatus wire_write_field_appearance_mapping(json::JsonWriter& out,
                                                      const AppearanceMapping& mapping) {
  TARNEL_TRY_VOID(out.key("appearance_mapping"));
  return wire_write_appearance_mapping(out, mapping);
}

// Writes key and array together, so the caller must be inside an object and must not write the key
// itself. A calculation with no fields gives "fields":[].
json::WriteStatus wire_write_field_calculation_fields(json::JsonWriter& out,
                                                      std::span<const CalculationField> fields) {
  TARNEL_TRY_VOID(out.key("fields"));
  TARNEL_TRY_VOID(out.begin_array());
  for (const CalculationField& field : fields) {
    TARNEL_TRY_VOID(out.begin_object());
    TARNEL_TRY_VOID(out.key("field"));
    TARNEL_TRY_VOID(wire_write_field_ref(out, field.field));
    TARNEL_TRY_VOID(out.field_string("label", field.label));
    TARNEL_TRY_VOID(out.field_string("value_type", field.value_type));
    TARNEL_TRY_VOID(out.end_object());
  }
  return out.end_array();
}

json::WriteStatus wire_write_calculation_meta(json::JsonWriter& out,
                                              const CalculationMeta& calculation) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_string("id", calculation.id));
  // The kind travels as the text from calculation_kind_name, not as a number. Changing a name
  // there changes this form, and with it the bookmarks and history checkpoints that embed
  // calculations.
  TARNEL_TRY_VOID(out.field_string("kind", calculation_kind_name(calculation.kind)));
  TARNEL_TRY_VOID(out.key("input_stamp"));
  TARNEL_TRY_VOID(wire_write_revision_stamp(out, calculation.input_stamp));
  TARNEL_TRY_VOID(out.field_string("input_subset_revision", calculation.input_subset_revision));
  TARNEL_TRY_VOID(out.field_string("scope", calculation.scope));
  TARNEL_TRY_VOID(out.field_u32("node_count", calculation.node_count));
  TARNEL_TRY_VOID(out.field_u32("edge_count", calculation.edge_count));
  TARNEL_TRY_VOID(wire_write_field_calculation_fields(out, calculation.fields));
  TARNEL_TRY_VOID(out.field_string("status", calculation.status));
  TARNEL_TRY_VOID(out.field_f64("elapsed_ms", calculation.elapsed_ms));
  TARNEL_TRY_VOID(out.field_string("semantics", calculation.semantics));
  return out.end_object();
}

// Leaves the key to the caller because the list is needed in two places: behind "calculations" in
// an object, and as a bare element of the array a history checkpoint writes.
json::WriteStatus wire_write_calculation_list(json::JsonWriter& out,
                                              std::span<const CalculationMeta> calculations) {
  TARNEL_TRY_VOID(out.begin_array());
  for (const CalculationMeta& calculation : calculations) {
    TARNEL_TRY_VOID(wire_write_calculation_meta(out, calculation));
  }
  return out.end_array();
}

json::WriteStatus wire_write_field_calculations(json::JsonWriter& out,
                                                std::span<const CalculationMeta> calculations) {
  TARNEL_TRY_VOID(out.key("calculations"));
  return wire_write_calculation_list(out, calculations);
}

// For example, column "score" of calculation "c1" with text "t" and values at nodes 2 and 10
// becomes [["c1","score"],"t",{"2":...,"10":...}]. Node 2 comes before 10 because the order is
// numeric; sorting the keys as text would swap them.
json::WriteStatus wire_write_calculated_columns(json::JsonWriter& out,
                                                const DerivedColumnValues& columns) {
  // The map orders columns by (calculation id, column) bytes and each column's values by node
  // index, which are the two orders of the form.
  TARNEL_TRY_VOID(out.begin_array());
  for (const auto& [key, column] : columns) {
    TARNEL_TRY_VOID(out.begin_array());
    TARNEL_TRY_VOID(out.begin_array());
    TARNEL_TRY_VOID(out.string(key.first));
    TARNEL_TRY_VOID(out.string(key.second));
    TARNEL_TRY_VOID(out.end_array());
    TARNEL_TRY_VOID(out.string(column.text));
    TARNEL_TRY_VOID(out.begin_object());
    // JSON object keys must be strings, so node indexes are formatted into this buffer, reused for
    // each value of the column. Sixteen characters are enough for a 32-bit index, whose longest
    // form, 4294967295, has ten digits; a 64-bit index could need twenty.
    std::array<char, 16> digits{};
    for (const auto& [node, value] : column.values) {
      // to_chars adds no terminating zero, so the returned end pointer is what bounds the key.
      // Without it, node 7 written after node 12 would still show the old second digit.
      const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), node).ptr;
      TARNEL_TRY_VOID(out.key(std::string_view(digits.data(), end)));
      TARNEL_TRY_VOID(wire_write_typed_value(out, value));
    }
    TARNEL_TRY_VOID(out.end_object());
    TARNEL_TRY_VOID(out.end_array());
  }
  return out.end_array();
}

json::WriteStatus wire_write_record_cells(json::JsonWriter& out,
                                          std::span<const RecordCell> cells) {
  TARNEL_TRY_VOID(out.begin_array());
  for (const RecordCell& cell : cells) TARNEL_TRY_VOID(wire_write_record_cell(out, cell));
  return out.end_array();
}

json::WriteStatus wire_write_reference_list(json::JsonWriter& out,
                                            std::span<const ViewReference> references) {
  TARNEL_TRY_VOID(out.begin_array());
  for (const ViewReference& reference : references) {
    TARNEL_TRY_VOID(wire_write_view_reference(out, reference));
  }
  return out.end_array();
}

// Adds just the key. The settings' own form stays in wire_write_presentation_settings, which the
// history checkpoint calls directly because its elements have no keys.
json::WriteStatus wire_write_field_presentation(json::JsonWriter& out,
                                                const PresentationSettings& settings) {
  TARNEL_TRY_VOID(out.key("presentation"));
  return wire_write_presentation_settings(out, settings);
}

}  // namespace tarnel::visual
