#pragma once
// Running agent tools in tests as the MCP endpoint does: through the tool's catalogue route, on a
// tool server over a fresh small graph, waiting for the outcome; and reading the outcome back.
//
// The small graph: people 0-4 (Ada, Brian, Chen, Dora, Emil), cities 5-6 (Oslo, Lima), companies
// 7-8 (Acme, Globex), each with "name" and "rank"; edge 0 is Ada LIVES_IN Oslo, edge 4 Ada
// WORKS_AT Acme, edge 7 Ada KNOWS Brian. Its view starts with the three type slots 0-2.

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/base/json/reader.h"
#include "engine/base/json/value_tree.h"
#include "engine/base/json/writer.h"
#include "tests/visual-cli/server/fixture_graphs.h"
#include "visual-cli/mcp/tool_catalogue.h"
#include "visual-cli/mcp_output/call_tool_result.h"
#include "visual-cli/server/app_state.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/session/session.h"

namespace tarnel::server::tool_runner {

inline std::shared_ptr<const McpToolServer> small_server() {
  auto server = mcp_tool_router(app_state_new(fixture_graphs::small_session(), "small.trn"));
  EXPECT_TRUE(server.has_value());
  return server ? *server : nullptr;
}

// Calls `name` through its catalogue route with `arguments` (JSON text; empty: no object) and
// waits for the outcome.
inline ToolOutcome run_tool(const std::shared_ptr<const McpToolServer>& server,
                            std::string_view name, std::string_view arguments = {}) {
  std::optional<json::Value> parsed;
  if (!arguments.empty()) {
    auto value = json::parse_value(arguments);
    EXPECT_TRUE(value.has_value()) << arguments;
    parsed = std::move(*value);
  }
  const ToolRoute* route = find_tool_route(*server, name);
  EXPECT_NE(route, nullptr) << name;
  std::promise<ToolOutcome> promise;
  auto future = promise.get_future();
  (*route->adapter)(server, ToolCall{name, parsed ? &parsed->as_object() : nullptr},
                    [&promise](ToolOutcome outcome) { promise.set_value(std::move(outcome)); });
  return future.get();
}

inline std::string tool_text(const ToolOutcome& outcome) {
  const auto* result = std::get_if<CallToolResult>(&outcome);
  if (result == nullptr || result->content.size() != 1) return "(not one text result)";
  const auto* text = std::get_if<TextContent>(&result->content[0]);
  return text == nullptr ? "(not text)" : text->text;
}

inline bool tool_is_error(const ToolOutcome& outcome) {
  const auto* result = std::get_if<CallToolResult>(&outcome);
  return result != nullptr && result->is_error == true;
}

// The JSON-RPC error of an outcome, or {0, the result's text} when it is a tool result.
inline McpError rpc_error_of(const ToolOutcome& outcome) {
  if (const auto* error = std::get_if<McpError>(&outcome)) return *error;
  return McpError{0, tool_text(outcome)};
}

inline json::Value answer_of(const ToolOutcome& outcome) {
  EXPECT_FALSE(tool_is_error(outcome)) << tool_text(outcome);
  auto value = json::parse_value(tool_text(outcome));
  EXPECT_TRUE(value.has_value()) << tool_text(outcome);
  return value && value->is_object() ? *value : json::Value(json::Object{});
}

// A member's compact JSON text, "(absent)" when the object has none.
inline std::string member(const json::Value& value, std::string_view key) {
  const json::Value* found = value.as_object().find(key);
  return found == nullptr ? "(absent)" : json::to_json_text(*found);
}

inline visual::RevisionStamp stamp_of(const McpToolServer& server) {
  return *visual::session_current_stamp(*server.state.session);
}

// The slot of the node titled `title` among a view-change summary's added nodes.
inline std::uint32_t added_slot(const json::Value& summary, std::string_view title) {
  for (const json::Value& node : summary.as_object().find("added")->as_array()) {
    if (node.as_object().find("title")->as_string() == title) {
      return static_cast<std::uint32_t>(node.as_object().find("slot")->as_number().u64());
    }
  }
  ADD_FAILURE() << title << " was not added";
  return 0;
}

}  // namespace tarnel::server::tool_runner
