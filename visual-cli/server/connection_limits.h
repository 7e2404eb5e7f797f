#pragma once
// The time limits of the server's own connections. A connection must send a whole request head
// within `request_head` of its opening, or of the answer to its previous request when it is kept
// alive; otherwise it is closed unanswered. A body in progress, an upgraded WebSocket and a
// standalone event stream are not held to it: each has its own rules (http_session.h,
// websocket_session.h, mcp_service.h).

#include <chrono>

namespace tarnel::server {

inline constexpr std::chrono::seconds kRequestHeadTimeout{30};

struct ConnectionLimits {
  std::chrono::milliseconds request_head = kRequestHeadTimeout;
};

}  // namespace tarnel::server
