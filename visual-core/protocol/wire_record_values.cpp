/*
 * Builds JSON value trees from wire records by handing the matching wire_write_* function to
 * wire_tree as a callback, so member names and nesting are decided in the writers and not repeated
 * here. Functions that return a Value leave its placement to the caller, while those that take an
 * Object insert one member into it, mostly by calling a value function first. An absent optional
 * becomes a default-constructed json::Value, which is null. Typed values and record cells take
 * another path: their own converters return a tree directly, with no writer involved.
 */
#include "visual-core/protocol/wire_record_values.h"

#include <string>

#include "visual-core/protocol/wire_appearance_records.h"
#include "visual-core/protocol/wire_history_records.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_slice_records.h"
#include "visual-core/protocol/wire_tree.h"
#include "visual-core/protocol/wire_values.h"

namespace tarnel::visual {
namespace json = engine::json;

json::Value serialize_revision_stamp_to_value(const RevisionStamp& stamp) {
  return wire_tree([&](json::JsonWriter& w) { return wire_write_revision_stamp(w, stamp); });
}

// The absent case is settled here because wire_write_revision_stamp takes a stamp and not an
// optional. The test also has to come before the dereference.
json::Value serialize_optional_revision_stamp_to_value(const std::optional<RevisionStamp>& stamp) {
  return stamp ? serialize_revision_stamp_to_value(*stamp) : json::Value();
}

void serialize_stamp_field_to_value(json::Object& object,
                                    const std::optional<RevisionStamp>& stamp) {
  object.insert("stamp", serialize_optional_revision_stamp_to_value(stamp));
}

json::Value serialize_node_handle_to_value(const NodeHandle& handle) {
  return wire_tree([&](json::JsonWriter& w) { return wire_write_node_handle(w, handle); });
}

json::Value serialize_bound_info_to_value(const BoundInfo& bound) {
  return wire_tree([&](json::JsonWriter& w) { return wire_write_bound_info(w, bound); });
}

json::Value serialize_field_ref_to_value(const FieldRef& field) {
  return wire_tree([&](json::JsonWriter& w) { return wire_write_field_ref(w, field); });
}

void serialize_field_ref_field_to_value(json::Object& object, const FieldRef& field) {
  object.insert("field", serialize_field_ref_to_value(field));
}

// The key is copied into a std::string for the insert, so the caller's view has to stay valid only
// during this call.
void serialize_optional_field_ref_field_to_value(json::Object& object, std::string_view key,
                                                 const std::optional<FieldRef>& field) {
  object.insert(std::string(key), field ? serialize_field_ref_to_value(*field) : json::Value());
}

void serialize_optional_typed_value_field_to_value(json::Object& object, std::string_view key,
                                                   const std::optional<TypedValue>& value) {
  object.insert(std::string(key), value ? typed_value_to_json_value(*value) : json::Value());
}

// Converts the values in span order and inserts the finished array in one step, so the object does
// not hold a half-filled list. Three values give an array of three; an empty span skips the loop
// and still inserts an array, [].
void serialize_typed_values_field_to_value(json::Object& object, std::string_view key,
                                           std::span<const TypedValue> values) {
  json::Array items;
  // The final size is known, so one allocation up front avoids regrowing the array and moving
  // trees already built.
  items.reserve(values.size());
  for (const TypedValue& value : values) items.push_back(typed_value_to_json_value(value));
  // The move hands over the element trees without a deep copy; items must not be read after it.
  object.insert(std::string(key), json::Value(std::move(items)));
}

void serialize_record_cell_field_to_value(json::Object& object, std::string_view key,
                                          const RecordCell& cell) {
  object.insert(std::string(key), record_cell_to_json_value(cell));
}

json::Value serialize_view_reference_to_value(const ViewReference& reference) {
  return wire_tree([&](json::JsonWriter& w) { return wire_write_view_reference(w, reference); });
}

json::Value serialize_optional_view_reference_to_value(
    const std::optional<ViewReference>& reference) {
  return reference ? serialize_view_reference_to_value(*reference) : json::Value();
}

// One wire_tree run covers the whole list, since the list writer produces the array itself. The
// single-reference function above is not called per element.
json::Value serialize_view_references_to_value(std::span<const ViewReference> references) {
  return wire_tree([&](json::JsonWriter& w) { return wire_write_reference_list(w, references); });
}

void serialize_view_references_field_to_value(json::Object& object, std::string_view key,
                                              std::span<const ViewReference> references) {
  object.insert(std::string(key), serialize_view_references_to_value(references));
}

json::Value serialize_optional_bookmark_focus_to_value(
    const std::optional<BookmarkFocusRequest>& focus) {
  // This return must stay ahead of wire_tree, because the lambda dereferences focus without a test
  // of its own.
  if (!focus) return json::Value();
  return wire_tree([&](json::JsonWriter& w) { return wire_write_bookmark_focus(w, *focus); });
}

void serialize_slice_field_to_value(json::Object& object, std::string_view key,
                                    const GraphSliceMeta& slice) {
  object.insert(std::string(key),
                wire_tree([&](json::JsonWriter& w) { return wire_write_slice(w, slice); }));
}

// A kind is a bare string and not a record, so it needs no tree run; its spelling comes from
// mutation_kind_name.
void serialize_slice_kind_field_to_value(json::Object& object, MutationKind kind) {
  object.insert("kind", json::Value(mutation_kind_name(kind)));
}

// Passes the optional on whole, unlike the bookmark focus above: wire_write_last_slice receives
// the absent case and decides what to write for it. A null test added here would repeat that
// decision in a second place.
void serialize_last_slice_field_to_value(json::Object& object,
                                         const std::optional<LastSlice>& last_slice) {
  object.insert("last_slice", wire_tree([&](json::JsonWriter& w) {
                  return wire_write_last_slice(w, last_slice);
                }));
}

void serialize_history_field_to_value(json::Object& object, const HistoryListing& history) {
  object.insert("history", wire_tree([&](json::JsonWriter& w) {
                  return wire_write_recovery_history(w, history);
                }));
}

}  // namespace tarnel::visual
