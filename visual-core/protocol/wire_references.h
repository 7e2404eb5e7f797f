#pragma once
// The wire forms of stamps, handles and tagged references, one serialization each (see
// wire_values.h for how a serialization writes or counts):
//
//   RevisionStamp      {"generation":string,"revision":string}
//   NodeHandle         {"generation":string,"node_id":u32}
//   ViewReference      {"kind":"node","handle":NodeHandle} | {"kind":"type","name":string}
//   FieldRef           {"kind":"property","name":string}
//                      | {"kind":"derived","calculation_id":string,"column":string}
//   BookmarkMember     {"kind":"key","node_type":string,"key":TypedValue}
//                      | {"kind":"handle","handle":NodeHandle}
//   BookmarkReference  {"kind":"member","member":u32} | {"kind":"type","name":string}
//   FieldPathSegment   {"kind":"key","key":string} | {"kind":"index","index":u32}
//   BookmarkFocus      {"kind":"fit"} | {"kind":"references","references":[ViewReference]}

#include <optional>
#include <span>
#include <string_view>

#include "engine/base/json/value_tree.h"
#include "engine/base/json/writer.h"
#include "visual-core/model/bookmark_focus_request.h"
#include "visual-core/model/bookmark_reference.h"
#include "visual-core/model/field_ref.h"
#include "visual-core/model/record_cell.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

[[nodiscard]] engine::json::WriteStatus wire_write_revision_stamp(engine::json::JsonWriter& out,
                                                                  const RevisionStamp& stamp);
[[nodiscard]] engine::json::WriteStatus wire_write_node_handle(engine::json::JsonWriter& out,
                                                               const NodeHandle& handle);
[[nodiscard]] engine::json::WriteStatus wire_write_view_reference(engine::json::JsonWriter& out,
                                                                  const ViewReference& reference);
[[nodiscard]] engine::json::WriteStatus wire_write_field_ref(engine::json::JsonWriter& out,
                                                             const FieldRef& field);
[[nodiscard]] engine::json::WriteStatus wire_write_bookmark_member(engine::json::JsonWriter& out,
                                                                   const BookmarkMember& member);
[[nodiscard]] engine::json::WriteStatus wire_write_bookmark_reference(
    engine::json::JsonWriter& out, const BookmarkReference& reference);
[[nodiscard]] engine::json::WriteStatus wire_write_field_path_segment(
    engine::json::JsonWriter& out, const FieldPathSegment& segment);
[[nodiscard]] engine::json::WriteStatus wire_write_bookmark_focus(
    engine::json::JsonWriter& out, const BookmarkFocusRequest& focus);

// A member whose value is a stamp, under the caller's key ("stamp", "input_stamp").
[[nodiscard]] engine::json::WriteStatus wire_write_field_revision_stamp(
    engine::json::JsonWriter& out, std::string_view key, const RevisionStamp& stamp);
// The same, or null when absent: an answer without a stamp still carries the member.
[[nodiscard]] engine::json::WriteStatus wire_write_field_optional_revision_stamp(
    engine::json::JsonWriter& out, std::string_view key, const std::optional<RevisionStamp>& stamp);
// The tag member "kind" of a tagged record (field references, subset predicates).
[[nodiscard]] engine::json::WriteStatus wire_write_field_kind(engine::json::JsonWriter& out,
                                                              std::string_view kind);
// A member whose value is a view reference, or null when absent (a history action's "target").
[[nodiscard]] engine::json::WriteStatus wire_write_field_optional_view_reference(
    engine::json::JsonWriter& out, std::string_view key,
    const std::optional<ViewReference>& reference);

// A member whose value is a field reference, or null when absent.
[[nodiscard]] engine::json::WriteStatus wire_write_field_optional_field_ref(
    engine::json::JsonWriter& out, std::string_view key, const std::optional<FieldRef>& field);
// A member whose value is a channel value state string, or null when absent.
[[nodiscard]] engine::json::WriteStatus wire_write_field_value_state(
    engine::json::JsonWriter& out, std::string_view key, std::optional<ChannelValueState> state);
// The member "path": the segments outermost first.
[[nodiscard]] engine::json::WriteStatus wire_write_field_path(
    engine::json::JsonWriter& out, std::span<const FieldPathSegment> path);
// A slice node's member "key": the plain JSON value (object keys sorted), or null when absent.
[[nodiscard]] engine::json::WriteStatus wire_write_field_key_value(
    engine::json::JsonWriter& out, const std::optional<engine::json::Value>& key);

}  // namespace tarnel::visual
