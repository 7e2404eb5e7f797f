#pragma once
// The time limits of the server's own connections. A connection must send a whole request head
// within `request_head` of its opening, or of the answer to its previous request when it is kept
// alive; otherwise it is closed unanswered. A request's body must then arrive whole within
// `request_body` of the end of its head (16 MiB on a local socket takes milliseconds), or the
// connection is closed unanswered too. An upgraded WebSocket and a standalone event stream are
// held to neither: each has its own rules (websocket_session.h, mcp_service.h).

#include <chrono>

namespace tarnel::server {

inline constexpr std::chrono::seconds kRequestHeadTimeout{30};
inline constexpr std::chrono::seconds kRequestBodyTimeout{30};

struct ConnectionLimits {
  std::chrono::milliseconds request_head = kRequestHeadTimeout;
  std::chrono::milliseconds request_body = kRequestBodyTimeout;
};

}  // namespace tarnel::server
