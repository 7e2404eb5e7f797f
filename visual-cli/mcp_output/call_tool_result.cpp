/*
 * Builds tool results from values and errors, writes them as JSON, and measures the large ones by
 * a trial write. The same writer serves the measurement and is open to other callers, so a key
 * added to it counts towards the ceiling as well. Write failures, including a full buffer, stop
 * the writing at once and travel up as the returned status.
 */
#include "visual-cli/mcp_output/call_tool_result.h"

#include <utility>

#include "engine/base/json/ceiling_buffer.h"
#include "visual-core/protocol/error_body.h"

namespace tarnel::server {

namespace {

json::WriteStatus tool_content_item(json::JsonWriter& out, const ContentItem& item) {
  TARNEL_TRY_VOID(out.begin_object());
  if (const auto* text = std::get_if<TextContent>(&item)) {
    TARNEL_TRY_VOID(out.field_string("type", "text"));
    TARNEL_TRY_VOID(out.field_string("text", text->text));
  } else {
    // What is not text must be an image; a third kind of item would make std::get throw.
    const auto& image = std::get<ImageContent>(item);
    TARNEL_TRY_VOID(out.field_string("type", "image"));
    TARNEL_TRY_VOID(out.field_string("data", image.data));
    TARNEL_TRY_VOID(out.field_string("mimeType", image.mime_type));
  }
  return out.end_object();
}

}  // namespace

json::WriteStatus write_call_tool_result_json(json::JsonWriter& out, const CallToolResult& result) {
  TARNEL_TRY_VOID(out.begin_object());
  if (result.result_type) TARNEL_TRY_VOID(out.field_string("resultType", *result.result_type));
  TARNEL_TRY_VOID(out.key("content"));
  TARNEL_TRY_VOID(out.begin_array());
  for (const ContentItem& item : result.content) TARNEL_TRY_VOID(tool_content_item(out, item));
  TARNEL_TRY_VOID(out.end_array());
  if (result.structured_content) {
    TARNEL_TRY_VOID(out.field_value("structuredContent", *result.structured_content));
  }
  // Presence is tested, not the value: a result holding false still writes "isError":false, and
  // only an unset one omits the key.
  if (result.is_error) TARNEL_TRY_VOID(out.field_bool("isError", *result.is_error));
  return out.end_object();
}

std::expected<CallToolResult, visual::CoreError> tool_result_json_bounded(CallToolResult result) {
  json::CeilingBuffer buffer(kToolResultCeiling);
  json::JsonWriter writer(buffer);
  if (auto written = write_call_tool_result_json(writer, result); !written) {
    return std::unexpected(visual::CoreError::request(std::move(written.error().message)));
  }
  // The parameter is moved into the returned value, so a large picture is not copied.
  return result;
}

namespace {

CallToolResult tool_text_item_result(std::string text, bool is_error) {
  CallToolResult result;
  result.content.emplace_back(TextContent{std::move(text)});
  result.is_error = is_error;
  return result;
}

}  // namespace

CallToolResult mcp_text_result(const json::Value& value) {
  return tool_text_item_result(json::to_json_text(value), false);
}

CallToolResult mcp_error_result(const visual::CoreError& error) {
  // A conflict is tested first because it carries structured revisions that the plain display text
  // would not give as JSON fields.
  if (const visual::RevisionConflict* conflict = error.as_conflict()) {
    return tool_text_item_result(
        json::to_json_text(visual::serialize_revision_conflict_to_value(*conflict)), true);
  }
  return tool_text_item_result(visual::core_error_display(error), true);
}

}  // namespace tarnel::server
