/*
 * Turns the raw arguments of a tool call into a typed value or a JSON-RPC error, with one thin
 * function per argument shape. Most functions take the shared path: the entries are copied, the
 * tool's record reads its keys, and the shared options are then read from the same collection. The
 * others take the direct path, where a single record decodes the whole object. Both paths begin
 * with `tool_argument_entries`, and the functions here keep no state of their own between calls.
 */
#include "visual-cli/mcp/tool_call_args.h"

namespace tarnel::server {

// Null and an empty object both give an empty list, so a call without arguments is not refused
// here. It reaches the record, which decides whether a required key is missing.
json::Content::Entries tool_argument_entries(const json::Object* arguments) {
  json::Content::Entries entries;
  if (arguments == nullptr) return entries;
  entries.reserve(arguments->size());
  for (const auto& [key, value] : *arguments) {
    // Entries are appended in the object's own iteration order. The decoders rely on it to report
    // the same first failure for the same input.
    entries.emplace_back(key, json::Content::from_value(value));
  }
  return entries;
}

// Takes the direct path because the shared options are the whole record: there are no tool keys to
// read first, and the result is not wrapped in `SharedArgs`.
std::expected<SharedOptions, McpError> decode_reset_view_args(const json::Object* arguments) {
  return decode_direct_tool_args(arguments, shared_options_record());
}

// `T` is deduced from the record passed in, so the record and the return type have to name the
// same argument type. The decoders below follow this pattern.
std::expected<SharedArgs<LoadNodesArgs>, McpError> decode_load_nodes_args(
    const json::Object* arguments) {
  return decode_shared_tool_args(arguments, load_nodes_args_record());
}

std::expected<SharedArgs<LoadEntitiesArgs>, McpError> decode_load_entities_args(
    const json::Object* arguments) {
  return decode_shared_tool_args(arguments, load_entities_args_record());
}

std::expected<SharedArgs<BrowseTypeArgs>, McpError> decode_browse_type_args(
    const json::Object* arguments) {
  return decode_shared_tool_args(arguments, browse_type_args_record());
}

std::expected<SharedArgs<ExpandArgs>, McpError> decode_expand_args(const json::Object* arguments) {
  return decode_shared_tool_args(arguments, expand_args_record());
}

// The record belongs to the slot shape, not to this tool's name. The catalogue advertises
// `ArgType::SharedSlot` for `collapse`, so record and schema have to change together.
std::expected<SharedArgs<SlotArgs>, McpError> decode_collapse_args(const json::Object* arguments) {
  return decode_shared_tool_args(arguments, slot_args_record());
}

std::expected<SharedArgs<FocusArgs>, McpError> decode_focus_args(const json::Object* arguments) {
  return decode_shared_tool_args(arguments, focus_args_record());
}

std::expected<SharedArgs<HighlightArgs>, McpError> decode_highlight_args(
    const json::Object* arguments) {
  return decode_shared_tool_args(arguments, highlight_args_record());
}

std::expected<SharedArgs<LayoutArgs>, McpError> decode_set_layout_args(
    const json::Object* arguments) {
  return decode_shared_tool_args(arguments, layout_args_record());
}

std::expected<SharedArgs<SubsetArgs>, McpError> decode_set_subset_args(
    const json::Object* arguments) {
  return decode_shared_tool_args(arguments, subset_args_record());
}

std::expected<SharedArgs<CaptionArgs>, McpError> decode_set_caption_args(
    const json::Object* arguments) {
  return decode_shared_tool_args(arguments, caption_args_record());
}

std::expected<SharedArgs<AppearanceArgs>, McpError> decode_set_appearance_args(
    const json::Object* arguments) {
  return decode_shared_tool_args(arguments, appearance_args_record());
}

std::expected<SharedArgs<CalculateArgs>, McpError> decode_calculate_args(
    const json::Object* arguments) {
  return decode_shared_tool_args(arguments, calculate_args_record());
}

std::expected<SharedArgs<CypherArgs>, McpError> decode_show_cypher_args(
    const json::Object* arguments) {
  return decode_shared_tool_args(arguments, cypher_args_record());
}

std::expected<SharedArgs<SavedQueryArgs>, McpError> decode_run_saved_query_args(
    const json::Object* arguments) {
  return decode_shared_tool_args(arguments, saved_query_args_record());
}

std::expected<SharedArgs<HistoryRestoreArgs>, McpError> decode_restore_history_args(
    const json::Object* arguments) {
  return decode_shared_tool_args(arguments, history_restore_args_record());
}

std::expected<SharedArgs<SaveViewArgs>, McpError> decode_save_view_args(
    const json::Object* arguments) {
  return decode_shared_tool_args(arguments, save_view_args_record());
}

// Receives just the arguments, so the result does not say which of the two tools was called. The
// handler has to keep that apart itself.
std::expected<SharedArgs<NamedViewArgs>, McpError> decode_named_view_args(
    const json::Object* arguments) {
  return decode_shared_tool_args(arguments, named_view_args_record());
}

// On the direct path no separate shared options are read, so the result is the bare record. The
// three decoders below work the same way.
std::expected<RecordsArgs, McpError> decode_records_args(const json::Object* arguments) {
  return decode_direct_tool_args(arguments, records_args_record());
}

std::expected<FieldDetailArgs, McpError> decode_field_detail_args(const json::Object* arguments) {
  return decode_direct_tool_args(arguments, field_detail_args_record());
}

std::expected<ExportArgs, McpError> decode_export_view_args(const json::Object* arguments) {
  return decode_direct_tool_args(arguments, export_args_record());
}

std::expected<RenderArgs, McpError> decode_render_args(const json::Object* arguments) {
  return decode_direct_tool_args(arguments, render_args_record());
}

}  // namespace tarnel::server
