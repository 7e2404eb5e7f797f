#pragma once
// The catalogue of the 27 agent tools and `McpToolServer`, the handler of one agent session.
//
// Each route joins a tool's entry (name, description, input schema) to its call adapter. Names and
// descriptions are static texts; input schemas are shared, reference-counted objects taken from
// per-thread caches, so a catalogue built on a thread that built one before generates nothing. The
// four tools without arguments share one schema object for the whole process: {"properties":{},
// "type":"object"}. A catalogue never changes after it is built and is read without locks.
//
// A call adapter decodes the call's argument object (absent: {}) into the tool's argument type and
// runs the tool, handing its outcome to `done` exactly once, from any thread; it must not block
// the calling thread. Every tool of the catalogue has its handler in this build; a server built
// without one would refuse it with the internal error "tool {name} is not available in this build"
// (`tool_not_available`).

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/base/json/value_tree.h"
#include "visual-cli/mcp/arg_schemas.h"
#include "visual-cli/mcp/tool_error.h"
#include "visual-cli/mcp_output/call_tool_result.h"
#include "visual-cli/server/app_state.h"

namespace tarnel::server {

namespace json = engine::json;

struct ToolEntry {
  std::string_view name;
  std::string_view description;
  std::shared_ptr<const json::Object> input_schema;
};

// What a tool call ends with: a tool result, or a JSON-RPC error.
using ToolOutcome = std::variant<CallToolResult, McpError>;
using ToolDone = std::function<void(ToolOutcome)>;

struct McpToolServer;

// Valid only while the adapter is being called: an adapter decodes what it needs before it returns.
struct ToolCall {
  std::string_view name;
  // The "arguments" object, or null when the call has none.
  const json::Object* arguments = nullptr;
};

using CallAdapter =
    std::function<void(const std::shared_ptr<const McpToolServer>&, const ToolCall&, ToolDone)>;

struct ToolRoute {
  ToolEntry entry;
  std::shared_ptr<const CallAdapter> adapter;
};

// The name hashing of the route map: exact bytes.
struct ToolNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>{}(name);
  }
};

using ToolRouteMap = std::unordered_map<std::string_view, ToolRoute, ToolNameHash, std::equal_to<>>;

struct McpToolServer {
  AppState state;
  ToolRouteMap routes;
  // Tools listed nowhere and refused as unknown; empty in this server.
  std::set<std::string, std::less<>> disabled;
};

// A new handler over `state` with a freshly built catalogue of the 27 tools. An argument type whose
// schema fails the root check refuses the whole catalogue with the internal error "input schema of
// {type} is not usable: {reason}"; the failure stays cached on this thread. It never stops the
// process: only the session being opened fails.
[[nodiscard]] std::expected<std::shared_ptr<McpToolServer>, McpError> mcp_tool_router(
    AppState state);

// The entries of every enabled tool, sorted by name in ascending byte order.
[[nodiscard]] std::vector<ToolEntry> list_tool_entries(const McpToolServer& server);

// The route registered under exactly `name` and not disabled, or null.
[[nodiscard]] const ToolRoute* find_tool_route(const McpToolServer& server, std::string_view name);

// The input schema of an argument type, from this thread's caches, or the reason it is unusable.
[[nodiscard]] std::expected<std::shared_ptr<const json::Object>, std::string> arg_input_schema(
    ArgType type);
// The one schema of the tools without arguments.
[[nodiscard]] std::shared_ptr<const json::Object> no_argument_schema();

// The input schema made from a generated schema: the root must be an object whose "type" is the
// string "object"; "title" and "description" are removed from the root. Otherwise the reason.
[[nodiscard]] std::variant<std::shared_ptr<const json::Object>, std::string> input_schema_from(
    const json::Value& generated);

// "input schema of {type name} is not usable: {reason}", code -32603.
[[nodiscard]] McpError unusable_input_schema(ArgType type, std::string_view reason);

// The internal error of a tool whose handler is not built into this server.
[[nodiscard]] McpError tool_not_available(std::string_view name);

}  // namespace tarnel::server
