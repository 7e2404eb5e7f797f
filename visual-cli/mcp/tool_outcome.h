#pragma once
// How the outcome of a saved-view or history operation becomes what the agent receives: a success
// is a text result of its value, a refusal of the viewer core an error result ("isError" true),
// and a failure of the server itself the JSON-RPC internal error -32603 with the failure's text.

#include <string>
#include <variant>

#include "engine/base/json/value_tree.h"
#include "visual-cli/mcp/tool_catalogue.h"
#include "visual-core/model/core_error.h"

namespace tarnel::server {

// A failure of the server (a background task that failed, a reply of the wrong kind).
struct InternalFailure {
  std::string message;
};

using OperationOutcome = std::variant<json::Value, visual::CoreError, InternalFailure>;

// The internal error with `message`, code -32603, no data.
[[nodiscard]] McpError mcp_internal_error(std::string message);

[[nodiscard]] ToolOutcome mcp_result_from_outcome(OperationOutcome outcome);

}  // namespace tarnel::server
