#pragma once
// The wire forms of the recovery history and the saved-view marker, and the counted form of a
// recovery checkpoint, one serialization each (wire_values.h): members in the order listed, absent
// optional values null, no member left out, 64-bit counters as decimal strings.
//
//   HistoryAction     {kind, label, target (ViewReference|null), node_type, relationship,
//                      direction, query, query_truncated, nodes (BoundInfo|null),
//                      relations (BoundInfo|null)}; every text but "kind" string or null
//   HistoryEntry      {id, before (stamp), after (stamp), action}
//   RecoveryHistory   {entries, oldest_available (string|null), evicted_count (string)}
//   SavedViewMarker   {storage ("durable"|"session"), name, content_revision, dirty, selected}
//                     or null
//   NamedView         {storage, name}: the marker's first two members
//   HistoryCheckpoint [slot entries, view edges, subset filters, appearance, caption field
//                      (string|null), presentation, highlighted, selected, server layout
//                      ({meta, points}|null), last slice (record|null), calculated columns,
//                      calculations]; a slot entry is [slot, {"Node":{node_id, node_type, title}}
//                      | {"Type":{name}} | "Tombstone"]. Only ever counted: it is the measure of
//                      a checkpoint's size.

#include <optional>

#include "engine/base/json/writer.h"
#include "visual-core/model/named_view.h"
#include "visual-core/model/recovery_history.h"
#include "visual-core/model/saved_view_marker.h"

namespace tarnel::visual {

[[nodiscard]] engine::json::WriteStatus wire_write_history_action(engine::json::JsonWriter& out,
                                                                  const HistoryAction& action);
[[nodiscard]] engine::json::WriteStatus wire_write_history_entry(engine::json::JsonWriter& out,
                                                                 const HistoryEntry& entry);
[[nodiscard]] engine::json::WriteStatus wire_write_recovery_history(engine::json::JsonWriter& out,
                                                                    const HistoryListing& history);
// The member "history".
[[nodiscard]] engine::json::WriteStatus wire_write_field_history(engine::json::JsonWriter& out,
                                                                 const HistoryListing& history);

// A marker, or null.
[[nodiscard]] engine::json::WriteStatus wire_write_saved_view(
    engine::json::JsonWriter& out, const std::optional<SavedViewMarker>& marker);
[[nodiscard]] engine::json::WriteStatus wire_write_named_view(engine::json::JsonWriter& out,
                                                              const NamedView& view);
// The member "saved_view".
[[nodiscard]] engine::json::WriteStatus wire_write_field_saved_view(
    engine::json::JsonWriter& out, const std::optional<SavedViewMarker>& marker);

[[nodiscard]] engine::json::WriteStatus wire_write_history_checkpoint(
    engine::json::JsonWriter& out, const HistoryCheckpoint& checkpoint);

}  // namespace tarnel::visual
