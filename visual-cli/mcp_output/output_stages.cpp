/*
 * Packs a rendered or exported output into a tool result for its preview or final stage. The
 * document is marked with the stage and file name before it is turned into text, because later
 * changes would not reach the result. Its text is the first content item and the picture or file,
 * if there is one, follows; the finished result then passes the size check.
 */
#include "visual-cli/mcp_output/output_stages.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/base/utf8.h"
#include "engine/graph/storage/utf8_text.h"
#include "visual-cli/mcp_output/base64.h"

namespace tarnel::server {

namespace {

void mark_output_stage(json::Value& document, bool final,
                       const std::optional<std::string>& file_name) {
  // The document must hold a JSON object, since the marks are added as its members.
  document.as_object().insert("output_stage",
                              json::Value(std::string(final ? "final" : "preview")));
  if (file_name) document.as_object().insert("filename", json::Value(*file_name));
}

std::expected<TextContent, ApiError> output_text_item(std::string bytes) {
  // The bytes become a JSON string, which must be valid UTF-8, so bad bytes end the stage with an
  // internal error.
  if (!engine::is_valid_utf8(bytes)) {
    return std::unexpected(ApiError::internal(engine::utf8_error_text(bytes)));
  }
  return TextContent{std::move(bytes)};
}

// The result of `items` after the document's text, bounded.
OutputStageResult output_tool_result(const json::Value& document, std::vector<ContentItem> items) {
  CallToolResult result;
  result.is_error = false;
  result.content.reserve(items.size() + 1);
  result.content.push_back(TextContent{json::to_json_text(document)});
  for (ContentItem& item : items) result.content.push_back(std::move(item));
  // The ceiling covers the whole JSON text. A PNG of 18,874,368 bytes encodes to 25,165,824 Base64
  // characters, which is the full ceiling, so with the document and keys around it the result is
  // refused.
  auto bounded = tool_result_json_bounded(std::move(result));
  if (!bounded) return std::unexpected(ApiError::core(std::move(bounded).error()));
  return std::move(*bounded);
}

}  // namespace

OutputStageResult mcp_render_output_stage(visual::RenderedOutput output, json::Value document,
                                          bool final) {
  mark_output_stage(document, final, output.file_name);
  std::string& bytes = output.rendered.bytes;
  std::vector<ContentItem> items;
  if (output.rendered.format == visual::ImageFormat::Png) {
    items.emplace_back(ImageContent{
        base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())),
        "image/png"});
  } else {
    auto text = output_text_item(std::move(bytes));
    if (!text) return std::unexpected(std::move(text).error());
    items.emplace_back(std::move(*text));
  }
  return output_tool_result(document, std::move(items));
}

OutputStageResult mcp_export_output_stage(std::optional<visual::ExportedOutput> artifact,
                                          json::Value document, bool final) {
  mark_output_stage(document, final,
                    artifact ? std::optional<std::string>(artifact->file_name) : std::nullopt);
  std::vector<ContentItem> items;
  // Without an artifact the result carries just the marked document, which then gets no "filename"
  // here.
  if (artifact) {
    auto text = output_text_item(std::move(artifact->content));
    if (!text) return std::unexpected(std::move(text).error());
    items.emplace_back(std::move(*text));
  }
  return output_tool_result(document, std::move(items));
}

}  // namespace tarnel::server
