#pragma once
// The errors a tool call is answered with instead of a tool result: a JSON-RPC error object's code
// and message.

#include <cstdint>
#include <string>

#include "engine/base/json/messages.h"

namespace tarnel::server {

struct McpError {
  std::int32_t code = 0;
  std::string message;

  friend bool operator==(const McpError&, const McpError&) = default;
};

// The arguments could not be read; the tool did not run.
inline constexpr std::int32_t kMcpInvalidParams = -32602;
// The tool ran into a fault of its own.
inline constexpr std::int32_t kMcpInternalError = -32603;

// "failed to deserialize parameters: {decoder's message}", code -32602.
[[nodiscard]] inline McpError invalid_tool_arguments(const engine::json::DecodeError& error) {
  return McpError{kMcpInvalidParams, "failed to deserialize parameters: " + error.text()};
}

}  // namespace tarnel::server
