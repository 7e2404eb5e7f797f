/*
 * Writes single entries of JSON bodies, either straight into a JsonWriter or as members of a
 * json::Object. The shapes of the bounds, the types and the instance counts are each defined once,
 * in a helper that writes the value without its key. The streaming function writes the key and
 * then calls the helper; its tree counterpart runs the same helper through visual::wire_tree, so a
 * change to the helper reaches both forms. Streaming functions return a status that the caller has
 * to check before writing on.
 */
#include "visual-cli/api/body_fields.h"

#include "visual-core/protocol/wire_layout_records.h"
#include "visual-core/protocol/wire_tree.h"

namespace tarnel::server {

namespace {

// Expects the writer to be at a place where a value may stand: after a key, or at the root of a
// tree.
json::WriteStatus body_bounds_value(json::JsonWriter& out, const visual::ResponseBounds& bounds) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_u32("max_expansion_nodes", bounds.max_expansion_nodes));
  TARNEL_TRY_VOID(out.field_u32("max_query_rows", bounds.max_query_rows));
  TARNEL_TRY_VOID(out.field_u32("query_timeout_secs", bounds.query_timeout_secs));
  return out.end_object();
}

// The order of the calls is the order of the keys in streamed text, which starts with "slot". In
// the tree form the keys are sorted, so the same object starts with "capabilities". No types give
// an empty array.
json::WriteStatus body_types_value(json::JsonWriter& out,
                                   std::span<const visual::ViewStateType> types) {
  TARNEL_TRY_VOID(out.begin_array());
  for (const visual::ViewStateType& type : types) {
    TARNEL_TRY_VOID(out.begin_object());
    TARNEL_TRY_VOID(out.field_u32("slot", type.slot));
    TARNEL_TRY_VOID(out.field_string("name", type.name));
    TARNEL_TRY_VOID(out.field_u32("count", type.count));
    TARNEL_TRY_VOID(write_string_list_field_json_response(out, "capabilities", type.capabilities));
    TARNEL_TRY_VOID(out.field_bool("supporting", type.supporting));
    TARNEL_TRY_VOID(out.field_u32("instances_on_screen", type.instances_on_screen));
    TARNEL_TRY_VOID(out.end_object());
  }
  return out.end_array();
}

// Writes each pair as a two-element array: A with 3 and B with 1 become [["A",3],["B",1]]. Arrays
// keep the given order and would keep a repeated name, which an object with sorted keys would not.
json::WriteStatus body_instances_value(
    json::JsonWriter& out, std::span<const std::pair<std::string, std::uint32_t>> instances) {
  TARNEL_TRY_VOID(out.begin_array());
  for (const auto& [name, count] : instances) {
    TARNEL_TRY_VOID(out.begin_array());
    TARNEL_TRY_VOID(out.string(name));
    // The count has 32 bits, so widening it to 64 loses nothing.
    TARNEL_TRY_VOID(out.u64(count));
    TARNEL_TRY_VOID(out.end_array());
  }
  return out.end_array();
}

}  // namespace

// The wire writer supplies the key along with the value, while
// serialize_detail_tier_field_to_value spells out "tier" itself. Renaming the key means changing
// both.
json::WriteStatus write_detail_tier_json_response(json::JsonWriter& out, visual::DetailTier tier) {
  return visual::wire_write_field_detail_tier(out, tier);
}

json::WriteStatus write_graph_stats_json_response(json::JsonWriter& out,
                                                  const visual::MetaGraphStats& stats) {
  return visual::wire_write_field_stats(out, stats);
}

json::WriteStatus write_bounds_json_response(json::JsonWriter& out,
                                             const visual::ResponseBounds& bounds) {
  // The key has to come first, as the helper writes only the value. The same key is spelled again
  // in serialize_bounds_field_to_value, and the two must stay equal.
  TARNEL_TRY_VOID(out.key("bounds"));
  return body_bounds_value(out, bounds);
}

json::WriteStatus write_geometry_caveat_json_response(json::JsonWriter& out,
                                                      std::string_view caveat) {
  return out.field_string("geometry_caveat", caveat);
}

json::WriteStatus write_meta_graph_types_json_response(
    json::JsonWriter& out, std::span<const visual::ViewStateType> types) {
  TARNEL_TRY_VOID(out.key("types"));
  return body_types_value(out, types);
}

json::WriteStatus write_instances_by_type_json_response(
    json::JsonWriter& out, std::span<const std::pair<std::string, std::uint32_t>> instances) {
  // Spelled again in serialize_instances_by_type_field_to_value; the two must match.
  TARNEL_TRY_VOID(out.key("instances_by_type"));
  return body_instances_value(out, instances);
}

json::WriteStatus write_string_list_field_json_response(json::JsonWriter& out, std::string_view key,
                                                        std::span<const std::string> items) {
  return out.field_strings(key, items);
}

json::WriteStatus write_f32_list_field_json_response(json::JsonWriter& out, std::string_view key,
                                                     std::span<const float> items) {
  TARNEL_TRY_VOID(out.key(key));
  TARNEL_TRY_VOID(out.begin_array());
  // Each item is written as a 32-bit float, not widened first: 0.1f comes out as 0.1, where the
  // double it widens to would need 0.10000000149011612. An empty list still writes the key, with
  // an empty array.
  for (const float item : items) TARNEL_TRY_VOID(out.f32(item));
  return out.end_array();
}

json::WriteStatus write_string_field_json_response(json::JsonWriter& out, std::string_view key,
                                                   std::string_view value) {
  return out.field_string(key, value);
}

json::WriteStatus write_optional_u32_field_json_response(json::JsonWriter& out,
                                                         std::string_view key,
                                                         std::optional<std::uint32_t> value) {
  // An absent value keeps its key and is written as null, so a reader can tell it from a present
  // 0.
  if (!value) return out.field_null(key);
  return out.field_u32(key, *value);
}

void serialize_detail_tier_field_to_value(json::Object& object, visual::DetailTier tier) {
  object.insert("tier", json::Value(std::string(visual::detail_tier_name(tier))));
}

void serialize_bounds_field_to_value(json::Object& object, const visual::ResponseBounds& bounds) {
  // The helper's status goes to wire_tree; this function returns nothing, so its caller has no
  // status to check.
  object.insert("bounds", visual::wire_tree(
                              [&](json::JsonWriter& w) { return body_bounds_value(w, bounds); }));
}

void serialize_geometry_caveat_field_to_value(json::Object& object, std::string_view caveat) {
  object.insert("geometry_caveat", json::Value(std::string(caveat)));
}

// Unlike its neighbours this returns the bare array and touches no object, so the caller chooses
// the key; the streamed form uses "types".
json::Value serialize_meta_graph_types_to_value(std::span<const visual::ViewStateType> types) {
  return visual::wire_tree([&](json::JsonWriter& w) { return body_types_value(w, types); });
}

void serialize_instances_by_type_field_to_value(
    json::Object& object, std::span<const std::pair<std::string, std::uint32_t>> instances) {
  // Only the keys of the surrounding object are sorted; inside this array the pairs stay in the
  // order given.
  object.insert("instances_by_type", visual::wire_tree([&](json::JsonWriter& w) {
                  return body_instances_value(w, instances);
                }));
}

}  // namespace tarnel::server
