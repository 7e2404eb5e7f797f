#pragma once
// The result of an agent tool call (the Model Context Protocol's `CallToolResult`) as this server
// builds, measures and writes it. The system fills only what its tools use: text and image
// content items, "structuredContent" where a tool has one, "isError", and "resultType"; it never
// sets "_meta" or annotations, so they are not held.
//
// Compact form, keys in this order, absent ones left out:
//   {"resultType":…,"content":[item,…],"structuredContent":…,"isError":…}
//   text item   {"type":"text","text":…}
//   image item  {"type":"image","data":Base64,"mimeType":…}
//
// The results of `render` and `export_view` can carry a whole picture or file, so they are written
// once into a buffer held to 24 MiB before they are handed back; the text of that check is thrown
// away (the endpoint writes the result again when it sends it).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/base/json/value_tree.h"
#include "engine/base/json/writer.h"
#include "visual-core/model/core_error.h"

namespace tarnel::server {

namespace json = engine::json;

inline constexpr std::uint64_t kToolResultCeiling = 25'165'824;

struct TextContent {
  std::string text;

  friend bool operator==(const TextContent&, const TextContent&) = default;
};

struct ImageContent {
  // Standard Base64 of the picture.
  std::string data;
  std::string mime_type;

  friend bool operator==(const ImageContent&, const ImageContent&) = default;
};

using ContentItem = std::variant<TextContent, ImageContent>;

struct CallToolResult {
  std::optional<std::string> result_type = std::string("complete");
  std::vector<ContentItem> content;
  std::optional<json::Value> structured_content;
  std::optional<bool> is_error;

  friend bool operator==(const CallToolResult&, const CallToolResult&) = default;
};

// The compact form above.
[[nodiscard]] json::WriteStatus write_call_tool_result_json(json::JsonWriter& out,
                                                            const CallToolResult& result);

// The result unchanged when its compact text is at most 25,165,824 bytes; otherwise the request
// failure whose text is the writer's, for the ceiling exactly "output JSON exceeds its response
// ceiling", the result dropped. The check never holds more than the ceiling in memory.
[[nodiscard]] std::expected<CallToolResult, visual::CoreError> tool_result_json_bounded(
    CallToolResult result);

// A successful result ("isError" false) with one text item: the value's compact text, keys sorted.
[[nodiscard]] CallToolResult mcp_text_result(const json::Value& value);
// An error result ("isError" true) with one text item: for a conflict the compact conflict object
// ({"actual","code","expected","message"}), so the agent can retry against "actual"; otherwise the
// failure's display text.
[[nodiscard]] CallToolResult mcp_error_result(const visual::CoreError& error);

}  // namespace tarnel::server
