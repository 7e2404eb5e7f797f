#pragma once
// The value-tree forms of the wire records, for the replies written with sorted keys (the JSON API
// replies, the agent tools' results and the request objects the tools read back).
//
// Each form is the record's one wire serialization run into the tree sink (wire_tree.h), so a tree
// holds exactly the members and values of the field-order text; only the key order differs: the
// tree writes every object's keys in ascending byte order ("handle","kind" for a node reference;
// "calculation_id","column","kind" for a derived field; "tombstone_count" before "tombstones").
//
// An absent optional value is null, never a left-out key; an empty list is []. The `..._field_to_
// value` writers add one key to an object the caller is building and replace a value already
// there. None of them can fail.

#include <optional>
#include <span>
#include <string_view>

#include "engine/base/json/value_tree.h"
#include "visual-core/model/bookmark_focus_request.h"
#include "visual-core/model/field_ref.h"
#include "visual-core/model/record_cell.h"
#include "visual-core/model/recovery_history.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/slice.h"
#include "visual-core/model/typed_value.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

// {"generation": string, "revision": string}; the revision stays text.
[[nodiscard]] engine::json::Value serialize_revision_stamp_to_value(const RevisionStamp& stamp);
// The stamp, or null.
[[nodiscard]] engine::json::Value serialize_optional_revision_stamp_to_value(
    const std::optional<RevisionStamp>& stamp);
// The key "stamp": the stamp, or null.
void serialize_stamp_field_to_value(engine::json::Object& object,
                                    const std::optional<RevisionStamp>& stamp);

// {"generation": string, "node_id": number}
[[nodiscard]] engine::json::Value serialize_node_handle_to_value(const NodeHandle& handle);
// {"returned": number, "total": number, "truncated": boolean}
[[nodiscard]] engine::json::Value serialize_bound_info_to_value(const BoundInfo& bound);

[[nodiscard]] engine::json::Value serialize_field_ref_to_value(const FieldRef& field);
// The key "field".
void serialize_field_ref_field_to_value(engine::json::Object& object, const FieldRef& field);
// A channel that may be unset ("color_field", "size_field"): the reference, or null.
void serialize_optional_field_ref_field_to_value(engine::json::Object& object, std::string_view key,
                                                 const std::optional<FieldRef>& field);

// A member whose value is a typed value, or null when absent ("min", "max", "size_min").
void serialize_optional_typed_value_field_to_value(engine::json::Object& object,
                                                   std::string_view key,
                                                   const std::optional<TypedValue>& value);
// A member whose value is an array of typed values ([] when empty).
void serialize_typed_values_field_to_value(engine::json::Object& object, std::string_view key,
                                           std::span<const TypedValue> values);
// A member whose value is a record cell.
void serialize_record_cell_field_to_value(engine::json::Object& object, std::string_view key,
                                          const RecordCell& cell);

[[nodiscard]] engine::json::Value serialize_view_reference_to_value(const ViewReference& reference);
// The reference, or null (a history action without a target).
[[nodiscard]] engine::json::Value serialize_optional_view_reference_to_value(
    const std::optional<ViewReference>& reference);
// An array of references in list order ([] when empty, never null).
[[nodiscard]] engine::json::Value serialize_view_references_to_value(
    std::span<const ViewReference> references);
// The caller's key ("selected", "highlighted") holding the array above.
void serialize_view_references_field_to_value(engine::json::Object& object, std::string_view key,
                                              std::span<const ViewReference> references);
// {"kind":"fit"} | {"kind":"references","references":[...]}, or null when absent.
[[nodiscard]] engine::json::Value serialize_optional_bookmark_focus_to_value(
    const std::optional<BookmarkFocusRequest>& focus);

// The caller's key ("slice" in the snapshot, "meta" in the slice reply) holding the slice.
void serialize_slice_field_to_value(engine::json::Object& object, std::string_view key,
                                    const GraphSliceMeta& slice);
// The key "kind": "expand", "collapse", "query", "search" or "sync".
void serialize_slice_kind_field_to_value(engine::json::Object& object, MutationKind kind);
// The key "last_slice": {kind, bound, link_bound, banner}, or null.
void serialize_last_slice_field_to_value(engine::json::Object& object,
                                         const std::optional<LastSlice>& last_slice);
// The key "history": {entries, oldest_available, evicted_count}.
void serialize_history_field_to_value(engine::json::Object& object, const HistoryListing& history);

}  // namespace tarnel::visual
