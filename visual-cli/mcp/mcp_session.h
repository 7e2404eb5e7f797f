#pragma once
// `McpSession`: one session of the agent endpoint, opened by `initialize` and named by its id
// (128 random bits, hex) in the "Mcp-Session-Id" header of every later request.

#include <chrono>
#include <memory>
#include <string>

#include "visual-cli/mcp/mcp_event_stream.h"
#include "visual-cli/mcp/tool_catalogue.h"

namespace tarnel::server {

struct McpSession {
  std::string id;
  std::shared_ptr<const McpToolServer> server;
  std::string protocol_version;
  // Guarded by the service's mutex.
  std::weak_ptr<McpEventStream> standalone;
  std::chrono::steady_clock::time_point last_used;
};

// A fresh session id: 32 lower-case hex digits.
[[nodiscard]] std::string new_session_id();

}  // namespace tarnel::server
