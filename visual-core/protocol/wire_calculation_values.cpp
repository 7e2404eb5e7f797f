/*
 * Builds JSON value trees for calculations, appearance mappings and colors. Record forms are not
 * described again here: the streaming writer is run into wire_tree, so a change to a record's wire
 * form reaches its tree form too. The functions taking an object insert one member into it and
 * leave the rest to the caller.
 */
#include "visual-core/protocol/wire_calculation_values.h"

#include <string>

#include "visual-core/protocol/wire_appearance_records.h"
#include "visual-core/protocol/wire_members.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_tree.h"

namespace tarnel::visual {
namespace json = engine::json;

json::Value serialize_calculation_meta_to_value(const CalculationMeta& calculation) {
  return wire_tree(
      [&](json::JsonWriter& w) { return wire_write_calculation_meta(w, calculation); });
}

void serialize_calculations_field_to_value(json::Object& object,
                                           std::span<const CalculationMeta> calculations) {
  json::Array items;
  // One slot per calculation is reserved up front, so the pushes below do not reallocate.
  items.reserve(calculations.size());
  for (const CalculationMeta& calculation : calculations) {
    items.push_back(serialize_calculation_meta_to_value(calculation));
  }
  object.insert("calculations", json::Value(std::move(items)));
}

json::Value serialize_appearance_mapping_to_value(const AppearanceMapping& mapping) {
  return wire_tree([&](json::JsonWriter& w) { return wire_write_appearance_mapping(w, mapping); });
}

void serialize_appearance_mapping_field_to_value(json::Object& object,
                                                 const AppearanceMapping& mapping) {
  object.insert("appearance_mapping", serialize_appearance_mapping_to_value(mapping));
}

void serialize_appearance_state_field_to_value(json::Object& object, std::string_view key,
                                               std::optional<ChannelValueState> state) {
  // A mapped channel gives a string and an unmapped one a default-constructed Value, so the key is
  // inserted in both cases.
  object.insert(std::string(key),
                state ? json::Value(channel_value_state_name(*state)) : json::Value());
}

json::Value serialize_rgba_to_value(const Rgba& color) {
  return wire_tree([&](json::JsonWriter& w) { return wire_write_color(w, color); });
}

}  // namespace tarnel::visual
