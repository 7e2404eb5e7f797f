#pragma once
// The `save_view` tool's arguments as the viewer's records, the form in which the tool hands them
// on (`HandleArg` into `NodeHandle`, `ViewReferenceArg` into `ViewReference`, `BookmarkFocusArg`
// into `BookmarkFocusRequest`, the selection into `SaveView`), and their value-tree forms.
//
// An argument and its viewer twin have one JSON text: the value-tree forms are the viewer records
// written by their one writer (protocol/wire_record_values.h), which the save-view route's reader
// (request/view_groups_reader.h) reads back as the records made here. Absent arguments are null, a
// present list is always an array. None of them can fail.

#include <optional>
#include <span>
#include <vector>

#include "engine/base/json/value_tree.h"
#include "visual-cli/mcp/handle_arg.h"
#include "visual-cli/mcp/tool_args.h"
#include "visual-cli/mcp/view_reference_arg.h"
#include "visual-core/model/bookmark_focus_request.h"
#include "visual-core/model/save_view.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::server {

[[nodiscard]] visual::NodeHandle node_handle_from_arg(const HandleArg& handle);
[[nodiscard]] visual::ViewReference view_reference_from_arg(const ViewReferenceArg& reference);
[[nodiscard]] visual::BookmarkFocusRequest bookmark_focus_from_arg(const BookmarkFocusArg& focus);
// The selection and focus of the arguments; the name and "replace" are the tool's own.
[[nodiscard]] visual::SaveView save_view_from_args(const SaveViewArgs& args);

// {"generation": string, "node_id": number}, the text of the equal `NodeHandle`.
[[nodiscard]] json::Value serialize_handle_arg_to_value(const HandleArg& handle);
// An array of references in list order ([] when empty).
[[nodiscard]] json::Value serialize_view_reference_args_to_value(
    std::span<const ViewReferenceArg> references);
// The list above, or null when the agent gave none ("selected").
[[nodiscard]] json::Value serialize_optional_view_reference_args_to_value(
    const std::optional<std::vector<ViewReferenceArg>>& references);
// The focus, or null when the agent gave none ("focus").
[[nodiscard]] json::Value serialize_optional_bookmark_focus_arg_to_value(
    const std::optional<BookmarkFocusArg>& focus);

}  // namespace tarnel::server
