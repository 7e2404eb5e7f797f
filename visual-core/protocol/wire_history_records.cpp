/*
 * Writes history entries, saved-view records and whole checkpoints through a JsonWriter. Listings
 * nest entries, and entries nest their action and the revision stamps on either side of it; the
 * two saved-view records share one helper for their leading members. Entries, listings and views
 * are objects with named members, whereas a checkpoint is a bare array whose elements are known by
 * position. Checkpoints also reuse the appearance, layout and subset writers, so a change to one
 * of those forms changes the checkpoint as well.
 */
#include "visual-core/protocol/wire_history_records.h"

#include <cstdint>
#include <string_view>

#include "visual-core/protocol/wire_appearance_records.h"
#include "visual-core/protocol/wire_layout_records.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_slice_records.h"
#include "visual-core/protocol/wire_subset_records.h"

namespace tarnel::visual {
namespace json = engine::json;

// Members that do not apply to an action are still written, as null for the optional ones, so
// actions of different kinds have the same set of keys. query_truncated is a plain flag and
// appears even when there is no query.
json::WriteStatus wire_write_history_action(json::JsonWriter& out, const HistoryAction& action) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_string("kind", action.kind));
  TARNEL_TRY_VOID(out.field_optional_string("label", action.label));
  TARNEL_TRY_VOID(wire_write_field_optional_view_reference(out, "target", action.target));
  TARNEL_TRY_VOID(out.field_optional_string("node_type", action.node_type));
  TARNEL_TRY_VOID(out.field_optional_string("relationship", action.relationship));
  TARNEL_TRY_VOID(out.field_optional_string("direction", action.direction));
  TARNEL_TRY_VOID(out.field_optional_string("query", action.query));
  TARNEL_TRY_VOID(out.field_bool("query_truncated", action.query_truncated));
  TARNEL_TRY_VOID(wire_write_field_optional_bound_info(out, "nodes", action.nodes));
  TARNEL_TRY_VOID(wire_write_field_optional_bound_info(out, "relations", action.relations));
  return out.end_object();
}

// The stamps before and after use the same form and are told apart by key alone, so their order
// and arguments must stay matched.
json::WriteStatus wire_write_history_entry(json::JsonWriter& out, const HistoryEntry& entry) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_string("id", entry.id));
  TARNEL_TRY_VOID(out.key("before"));
  TARNEL_TRY_VOID(wire_write_revision_stamp(out, entry.before));
  TARNEL_TRY_VOID(out.key("after"));
  TARNEL_TRY_VOID(wire_write_revision_stamp(out, entry.after));
  TARNEL_TRY_VOID(out.key("action"));
  TARNEL_TRY_VOID(wire_write_history_action(out, entry.action));
  return out.end_object();
}

json::WriteStatus wire_write_recovery_history(json::JsonWriter& out,
                                              const HistoryListing& history) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.key("entries"));
  TARNEL_TRY_VOID(out.begin_array());
  for (const HistoryEntry& entry : history.entries) {
    TARNEL_TRY_VOID(wire_write_history_entry(out, entry));
  }
  TARNEL_TRY_VOID(out.end_array());
  TARNEL_TRY_VOID(out.field_optional_string("oldest_available", history.oldest_available));
  // The count is held and written as a string, so it appears quoted in the JSON and a reader must
  // parse it to do arithmetic.
  TARNEL_TRY_VOID(out.field_string("evicted_count", history.evicted_count));
  return out.end_object();
}

json::WriteStatus wire_write_field_history(json::JsonWriter& out, const HistoryListing& history) {
  TARNEL_TRY_VOID(out.key("history"));
  return wire_write_recovery_history(out, history);
}

namespace {

// The members that address a saved view, first in every record that names one.
json::WriteStatus history_wire_view_name(json::JsonWriter& out, SavedViewStorage storage,
                                         std::string_view name) {
  TARNEL_TRY_VOID(out.field_string("storage", saved_view_storage_name(storage)));
  return out.field_string("name", name);
}

}  // namespace

json::WriteStatus wire_write_named_view(json::JsonWriter& out, const NamedView& view) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(history_wire_view_name(out, view.storage, view.name));
  return out.end_object();
}

// No marker is a valid state and yields null, so the function always supplies one value on success
// and can follow a key directly.
json::WriteStatus wire_write_saved_view(json::JsonWriter& out,
                                        const std::optional<SavedViewMarker>& marker) {
  if (!marker) return out.null();
  TARNEL_TRY_VOID(out.begin_object());
  // Storage and name come from the shared helper, which opens no object of its own; it must be
  // called between begin_object and end_object.
  TARNEL_TRY_VOID(history_wire_view_name(out, marker->storage, marker->name));
  TARNEL_TRY_VOID(out.field_string("content_revision", marker->content_revision));
  TARNEL_TRY_VOID(out.field_bool("dirty", marker->dirty));
  TARNEL_TRY_VOID(out.key("selected"));
  TARNEL_TRY_VOID(wire_write_reference_list(out, marker->selected));
  return out.end_object();
}

json::WriteStatus wire_write_field_saved_view(json::JsonWriter& out,
                                              const std::optional<SavedViewMarker>& marker) {
  TARNEL_TRY_VOID(out.key("saved_view"));
  return wire_write_saved_view(out, marker);
}

namespace {

// Each slot is a pair of number and content. Slot 3 holding a type named "Person" gives
// [3,{"Type":{"name":"Person"}}], a node has the same wrapping under "Node", and a tombstone is
// the plain string, as in [3,"Tombstone"].
json::WriteStatus history_wire_slot_entry(json::JsonWriter& out, std::uint32_t slot,
                                          const SlotEntry& entry) {
  TARNEL_TRY_VOID(out.begin_array());
  TARNEL_TRY_VOID(out.u64(slot));
  if (const auto* node = entry.as<SlotEntry::Node>()) {
    TARNEL_TRY_VOID(out.begin_object());
    TARNEL_TRY_VOID(out.key("Node"));
    TARNEL_TRY_VOID(out.begin_object());
    TARNEL_TRY_VOID(out.field_u32("node_id", node->node));
    TARNEL_TRY_VOID(out.field_string("node_type", node->node_type));
    TARNEL_TRY_VOID(out.field_string("title", node->title));
    TARNEL_TRY_VOID(out.end_object());
    TARNEL_TRY_VOID(out.end_object());
  } else if (const auto* type = entry.as<SlotEntry::Type>()) {
    TARNEL_TRY_VOID(out.begin_object());
    TARNEL_TRY_VOID(out.key("Type"));
    TARNEL_TRY_VOID(out.begin_object());
    TARNEL_TRY_VOID(out.field_string("name", type->name));
    TARNEL_TRY_VOID(out.end_object());
    TARNEL_TRY_VOID(out.end_object());
  } else {
    // Reached for whatever is neither a node nor a type. Writing an element here keeps the pair at
    // two elements and the slot visible, instead of dropping it from the list.
    TARNEL_TRY_VOID(out.string("Tombstone"));
  }
  return out.end_array();
}

}  // namespace

// Elements carry no keys, so their order is the form. The highlighted and selected lists, for
// instance, look alike and are distinguished by position alone; inserting, removing or moving a
// write shifts the meaning of what follows.
json::WriteStatus wire_write_history_checkpoint(json::JsonWriter& out,
                                                const HistoryCheckpoint& checkpoint) {
  TARNEL_TRY_VOID(out.begin_array());
  TARNEL_TRY_VOID(out.begin_array());
  // The slot number is the entry's index in the list, narrowed to 32 bits for the helper.
  // Tombstones must therefore stay in the list, or the entries after them would be written under
  // different numbers.
  for (std::size_t slot = 0; slot < checkpoint.slots.entries.size(); ++slot) {
    TARNEL_TRY_VOID(history_wire_slot_entry(out, static_cast<std::uint32_t>(slot),
                                            checkpoint.slots.entries[slot]));
  }
  // Closes the slot list but not the checkpoint, so the edges that follow become a sibling of the
  // slots, not one more slot.
  TARNEL_TRY_VOID(out.end_array());
  TARNEL_TRY_VOID(wire_write_view_edges(out, checkpoint.slots.edges));
  TARNEL_TRY_VOID(wire_write_subset_filters(out, checkpoint.subset_filters));
  TARNEL_TRY_VOID(wire_write_appearance(out, checkpoint.appearance));
  // An absent caption still takes its place as null. Skipping it would move the presentation
  // settings and the elements after them one position forward.
  TARNEL_TRY_VOID(checkpoint.caption_by ? out.string(*checkpoint.caption_by) : out.null());
  TARNEL_TRY_VOID(wire_write_presentation_settings(out, checkpoint.presentation));
  TARNEL_TRY_VOID(wire_write_reference_list(out, checkpoint.highlighted));
  TARNEL_TRY_VOID(wire_write_reference_list(out, checkpoint.selected));
  TARNEL_TRY_VOID(wire_write_server_layout(out, checkpoint.layout));
  TARNEL_TRY_VOID(wire_write_last_slice(out, checkpoint.last_slice));
  TARNEL_TRY_VOID(wire_write_calculated_columns(out, checkpoint.derived));
  TARNEL_TRY_VOID(wire_write_calculation_list(out, checkpoint.calculations));
  return out.end_array();
}

}  // namespace tarnel::visual
