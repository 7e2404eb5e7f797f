#pragma once
// The JSON-RPC side of the agent endpoint, free of HTTP: reading one client message, the server
// information that `initialize` answers with, and the handling of every other request of a
// session (`tools/list`, `tools/call`, `ping`, the empty listings, and -32601 for the rest).
//
// Message rules: the body is one JSON-RPC 2.0 object; text that is not JSON is -32700; a batch
// array, any other value, a member given twice in the envelope or in "params", or an object that
// is neither a request, a notification nor a response is -32600.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/json/content.h"
#include "engine/base/json/value_tree.h"
#include "visual-cli/mcp/tool_catalogue.h"
#include "visual-cli/mcp/tool_error.h"

namespace tarnel::server {

namespace json = engine::json;

inline constexpr std::int32_t kJsonRpcParseError = -32700;
inline constexpr std::int32_t kJsonRpcInvalidRequest = -32600;
inline constexpr std::int32_t kJsonRpcMethodNotFound = -32601;

// The server's own protocol revision, and the revisions it accepts.
inline constexpr std::string_view kServerProtocolVersion = "2025-11-25";
[[nodiscard]] bool is_known_protocol_version(std::string_view version);
// `requested` when known, otherwise the server's own revision.
[[nodiscard]] std::string negotiate_protocol_version(std::string_view requested);

enum class JsonRpcKind { Request, Notification, Response };

struct JsonRpcMessage {
  JsonRpcKind kind = JsonRpcKind::Request;
  // Requests and responses.
  json::Value id;
  // Requests and notifications.
  std::string method;
  // The "params" object as read (repeated members kept), when given.
  std::optional<json::Content> params;
};

[[nodiscard]] std::expected<JsonRpcMessage, McpError> parse_jsonrpc_message(std::string_view body);

// {"jsonrpc":"2.0","id":…,"result":result_json}
[[nodiscard]] std::string jsonrpc_result_text(const json::Value& id, std::string_view result_json);
// {"jsonrpc":"2.0","id":…,"error":{"code":…,"message":…}}
[[nodiscard]] std::string jsonrpc_error_text(const json::Value& id, const McpError& error);

// The "protocolVersion" a client asked for in the params of `initialize` (empty when none).
[[nodiscard]] std::string requested_protocol_version(const JsonRpcMessage& initialize);

// The result of `initialize` at `protocol_version`: "protocolVersion", "capabilities"
// {"tools":{}}, "serverInfo" {"name":"tarnel-visual","version":core version}, "instructions".
[[nodiscard]] std::string mcp_server_info_json(std::string_view protocol_version);

// The compact text of a tool call's outcome as a JSON-RPC response to `id`. "resultType" is
// written only for sessions at "2026-07-28".
[[nodiscard]] std::string tool_outcome_response_text(const json::Value& id, ToolOutcome outcome,
                                                     std::string_view protocol_version);

// Handles one request (other than `initialize`) of the session served by `server`, answering
// `done` exactly once, possibly from another thread, with the response text.
void mcp_call_tool(const std::shared_ptr<const McpToolServer>& server, std::string protocol_version,
                   JsonRpcMessage request, std::function<void(std::string)> done);

}  // namespace tarnel::server
