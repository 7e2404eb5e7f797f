/*
 * Turns a finished operation into the agent's answer by testing the variant's alternatives in
 * turn; the final std::get relies on both earlier tests, so a new alternative needs its own
 * branch.
 */
#include "visual-cli/mcp/tool_outcome.h"

#include <utility>

#include "visual-cli/mcp_output/call_tool_result.h"

namespace tarnel::server {

McpError mcp_internal_error(std::string message) {
  return McpError{kMcpInternalError, std::move(message)};
}

ToolOutcome mcp_result_from_outcome(OperationOutcome outcome) {
  if (auto* value = std::get_if<json::Value>(&outcome)) return mcp_text_result(*value);
  if (auto* error = std::get_if<visual::CoreError>(&outcome)) return mcp_error_result(*error);
  return mcp_internal_error(std::move(std::get<InternalFailure>(outcome).message));
}

}  // namespace tarnel::server
