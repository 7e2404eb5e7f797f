#pragma once
// Turning a tool call's arguments into the tool's argument record (tool_args.h), before the tool
// runs. `arguments` is the call's "arguments" object; a call without one (null here) reads as {}.
// A refusal is the JSON-RPC error -32602 "failed to deserialize parameters: {message}", the first
// failure met: the tool's own keys are read before the shared options, each group in ascending key
// order, and required keys that never came are reported after the walk, in declaration order
// ("failed to deserialize parameters: missing field `slot`").
//
// `list_views`, `view_state`, `view_history` and `list_saved_queries` take no arguments and do not
// look at the object at all.

#include <expected>

#include "engine/base/json/content.h"
#include "engine/base/json/content_source.h"
#include "engine/base/json/record_decoder.h"
#include "engine/base/json/value_tree.h"
#include "visual-cli/mcp/tool_args.h"
#include "visual-cli/mcp/tool_error.h"
#include "visual-cli/request/flat_group.h"

namespace tarnel::server {

namespace json = engine::json;

// The argument object as buffered entries, in its (ascending) key order.
[[nodiscard]] json::Content::Entries tool_argument_entries(const json::Object* arguments);

// A `SharedArgs` tool: the entries are copied into buffered content, the record takes its keys,
// the shared options theirs, and the rest is ignored.
template <class T>
[[nodiscard]] std::expected<SharedArgs<T>, McpError> decode_shared_tool_args(
    const json::Object* arguments, const json::Record<T>& record) {
  json::Content::Entries collection = tool_argument_entries(arguments);
  auto args = read_flat_group(collection, record);
  if (!args) return std::unexpected(invalid_tool_arguments(args.error()));
  auto options = deserialize_shared_options_from_flat(collection);
  if (!options) return std::unexpected(invalid_tool_arguments(options.error()));
  return SharedArgs<T>{std::move(*args), std::move(*options)};
}

// A tool whose record is read from the value tree itself.
template <class T>
[[nodiscard]] std::expected<T, McpError> decode_direct_tool_args(const json::Object* arguments,
                                                                 const json::Record<T>& record) {
  const json::Content object(tool_argument_entries(arguments));
  json::ContentSource source(object, json::InputKind::ValueTree);
  auto args = record.decode(source);
  if (!args) return std::unexpected(invalid_tool_arguments(args.error()));
  return std::move(*args);
}

[[nodiscard]] std::expected<SharedOptions, McpError> decode_reset_view_args(
    const json::Object* arguments);
[[nodiscard]] std::expected<SharedArgs<LoadNodesArgs>, McpError> decode_load_nodes_args(
    const json::Object* arguments);
[[nodiscard]] std::expected<SharedArgs<LoadEntitiesArgs>, McpError> decode_load_entities_args(
    const json::Object* arguments);
[[nodiscard]] std::expected<SharedArgs<BrowseTypeArgs>, McpError> decode_browse_type_args(
    const json::Object* arguments);
[[nodiscard]] std::expected<SharedArgs<ExpandArgs>, McpError> decode_expand_args(
    const json::Object* arguments);
// `collapse`.
[[nodiscard]] std::expected<SharedArgs<SlotArgs>, McpError> decode_collapse_args(
    const json::Object* arguments);
[[nodiscard]] std::expected<SharedArgs<FocusArgs>, McpError> decode_focus_args(
    const json::Object* arguments);
[[nodiscard]] std::expected<SharedArgs<HighlightArgs>, McpError> decode_highlight_args(
    const json::Object* arguments);
[[nodiscard]] std::expected<SharedArgs<LayoutArgs>, McpError> decode_set_layout_args(
    const json::Object* arguments);
[[nodiscard]] std::expected<SharedArgs<SubsetArgs>, McpError> decode_set_subset_args(
    const json::Object* arguments);
[[nodiscard]] std::expected<SharedArgs<CaptionArgs>, McpError> decode_set_caption_args(
    const json::Object* arguments);
[[nodiscard]] std::expected<SharedArgs<AppearanceArgs>, McpError> decode_set_appearance_args(
    const json::Object* arguments);
[[nodiscard]] std::expected<SharedArgs<CalculateArgs>, McpError> decode_calculate_args(
    const json::Object* arguments);
[[nodiscard]] std::expected<SharedArgs<CypherArgs>, McpError> decode_show_cypher_args(
    const json::Object* arguments);
[[nodiscard]] std::expected<SharedArgs<SavedQueryArgs>, McpError> decode_run_saved_query_args(
    const json::Object* arguments);
[[nodiscard]] std::expected<SharedArgs<HistoryRestoreArgs>, McpError> decode_restore_history_args(
    const json::Object* arguments);
[[nodiscard]] std::expected<SharedArgs<SaveViewArgs>, McpError> decode_save_view_args(
    const json::Object* arguments);
// `delete_view` and `restore_view`; the result goes on to `mcp_named_view_args_to_request`.
[[nodiscard]] std::expected<SharedArgs<NamedViewArgs>, McpError> decode_named_view_args(
    const json::Object* arguments);
[[nodiscard]] std::expected<RecordsArgs, McpError> decode_records_args(
    const json::Object* arguments);
[[nodiscard]] std::expected<FieldDetailArgs, McpError> decode_field_detail_args(
    const json::Object* arguments);
[[nodiscard]] std::expected<ExportArgs, McpError> decode_export_view_args(
    const json::Object* arguments);
[[nodiscard]] std::expected<RenderArgs, McpError> decode_render_args(const json::Object* arguments);

}  // namespace tarnel::server
