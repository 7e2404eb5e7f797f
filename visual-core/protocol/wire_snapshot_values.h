#pragma once
// The value-tree forms of the shared snapshot and of the view-state records it holds, for the JSON
// API replies and the agent tools' results.
//
// Each is the record's one wire serialization (wire_snapshot.h, wire_layout_records.h,
// wire_appearance_records.h, wire_history_records.h) run into the tree sink (wire_tree.h), so the
// tree holds the members, nulls and enumeration texts of the shared-update frame. Two things
// differ, both the tree's own: keys come out in ascending byte order ("appearance" ...
// "topology_revision"), and a 32-bit float is the double it widens to (an "edge_opacity" of 0.7f is
// 0.699999988079071 in the tree, 0.7 in the field-order text). Nothing here fails or takes a lock;
// the session hands over a record copied under its own.
//
// The HTTP body writes the same entries in field order with the wire writers themselves:
// `wire_write_field_presentation`, `wire_write_field_layout_kernel`,
// `wire_write_field_optional_field_ref`, `JsonWriter::field_optional_string` and
// `JsonWriter::field_f32`.

#include <optional>
#include <string_view>

#include "engine/base/json/value_tree.h"
#include "visual-core/model/appearance.h"
#include "visual-core/model/layout_kernel.h"
#include "visual-core/model/named_view.h"
#include "visual-core/model/presentation_settings.h"
#include "visual-core/model/saved_view_marker.h"
#include "visual-core/model/server_layout.h"
#include "visual-core/model/shared_snapshot.h"

namespace tarnel::visual {

// The whole view at one revision: eighteen members, absent ones null.
[[nodiscard]] engine::json::Value serialize_shared_snapshot_meta_to_value(
    const SharedSnapshotMeta& snapshot);

[[nodiscard]] engine::json::Value serialize_presentation_settings_to_value(
    const PresentationSettings& settings);
// The key "presentation".
void serialize_presentation_field_to_value(engine::json::Object& object,
                                           const PresentationSettings& settings);

[[nodiscard]] engine::json::Value serialize_appearance_to_value(const Appearance& appearance);
// The key "appearance".
void serialize_appearance_field_to_value(engine::json::Object& object,
                                         const Appearance& appearance);

// The kernel's text: "auto", "radial", "islands", "force", "geo" or "simulation".
[[nodiscard]] engine::json::Value serialize_layout_kernel_to_value(LayoutKernel kernel);
// The caller's key ("layout_kernel", "kernel_requested", "kernel_chosen") holding that text.
void serialize_layout_kernel_field_to_value(engine::json::Object& object, std::string_view key,
                                            LayoutKernel kernel);

[[nodiscard]] engine::json::Value serialize_layout_meta_to_value(const LayoutMeta& meta);
// The key "layout": the metadata, or null when the view has no server layout.
void serialize_layout_field_to_value(engine::json::Object& object,
                                     const std::optional<LayoutMeta>& meta);

// {"storage","name","content_revision","dirty","selected"}, or null for an unsaved exploration.
[[nodiscard]] engine::json::Value serialize_saved_view_marker_to_value(
    const std::optional<SavedViewMarker>& marker);
// {"storage","name"}: the "restored" and "deleted" members of the saved-view replies.
[[nodiscard]] engine::json::Value serialize_named_view_to_value(const NamedView& view);

}  // namespace tarnel::visual
