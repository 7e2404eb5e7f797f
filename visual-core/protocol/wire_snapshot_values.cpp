/*
 * Turns snapshot and view-state records into JSON value trees by running the wire writers against
 * the writer that `wire_tree` supplies, so the member lists are kept in one place. The `field`
 * functions insert such a tree into an object the caller owns. The layout kernel is the exception,
 * being built straight from its name.
 */
#include "visual-core/protocol/wire_snapshot_values.h"

#include <string>

#include "visual-core/protocol/wire_appearance_records.h"
#include "visual-core/protocol/wire_history_records.h"
#include "visual-core/protocol/wire_layout_records.h"
#include "visual-core/protocol/wire_snapshot.h"
#include "visual-core/protocol/wire_tree.h"

namespace tarnel::visual {
namespace json = engine::json;

json::Value serialize_shared_snapshot_meta_to_value(const SharedSnapshotMeta& snapshot) {
  // The text arguments are left at their empty defaults, so the slice and subset arrays are
  // written from the records. The lambda captures by reference, which is fine as long as
  // `wire_tree` runs it before returning.
  return wire_tree(
      [&](json::JsonWriter& w) { return wire_write_shared_snapshot_meta(w, snapshot); });
}

json::Value serialize_presentation_settings_to_value(const PresentationSettings& settings) {
  return wire_tree(
      [&](json::JsonWriter& w) { return wire_write_presentation_settings(w, settings); });
}

void serialize_presentation_field_to_value(json::Object& object,
                                           const PresentationSettings& settings) {
  object.insert("presentation", serialize_presentation_settings_to_value(settings));
}

json::Value serialize_appearance_to_value(const Appearance& appearance) {
  return wire_tree([&](json::JsonWriter& w) { return wire_write_appearance(w, appearance); });
}

void serialize_appearance_field_to_value(json::Object& object, const Appearance& appearance) {
  object.insert("appearance", serialize_appearance_to_value(appearance));
}

json::Value serialize_layout_kernel_to_value(LayoutKernel kernel) {
  // A kernel is a single string, so no writer run is needed.
  return json::Value(layout_kernel_name(kernel));
}

void serialize_layout_kernel_field_to_value(json::Object& object, std::string_view key,
                                            LayoutKernel kernel) {
  // The key arrives as a view and is copied into a string of its own for the insert.
  object.insert(std::string(key), serialize_layout_kernel_to_value(kernel));
}

json::Value serialize_layout_meta_to_value(const LayoutMeta& meta) {
  return wire_tree([&](json::JsonWriter& w) { return wire_write_layout_meta(w, meta); });
}

void serialize_layout_field_to_value(json::Object& object, const std::optional<LayoutMeta>& meta) {
  // The key is inserted in both cases; a default-made value stands for null when there is no
  // layout.
  object.insert("layout", meta ? serialize_layout_meta_to_value(*meta) : json::Value());
}

json::Value serialize_saved_view_marker_to_value(const std::optional<SavedViewMarker>& marker) {
  // The optional goes to the writer whole, so the null for an absent marker is decided there,
  // unlike the layout above, where it is decided here.
  return wire_tree([&](json::JsonWriter& w) { return wire_write_saved_view(w, marker); });
}

json::Value serialize_named_view_to_value(const NamedView& view) {
  return wire_tree([&](json::JsonWriter& w) { return wire_write_named_view(w, view); });
}

}  // namespace tarnel::visual
