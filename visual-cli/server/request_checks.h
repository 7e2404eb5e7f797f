#pragma once
// The checks every request passes once its head has arrived, before its body is read and before
// routing, so that a refused request runs no handler and starts no job.
//
// The server listens on 127.0.0.1 only, and still any page the user opens can make the browser
// send it requests, and a DNS name rebound to 127.0.0.1 makes the browser treat this server as
// that name's origin. Two checks close both doors:
//
//   - Host, on every path: exactly one Host header naming 127.0.0.1, localhost or [::1] (ASCII
//     case-insensitive) with the bound port (a bare name only when the port is 80). A rebound name
//     carries its own name here, so it is refused.
//   - Origin, on `/api/...`, `/ws` and `/mcp`: absent is served (a script's request has none);
//     otherwise "http://", one of the names above and ":{port}". "null", https, another host or
//     another port are refused. The page's own assets check the Host only.
//
// A refusal is a 403 plain-text answer that closes the connection.

#include <cstdint>
#include <optional>

#include "visual-cli/server/http_message.h"

namespace tarnel::server {

// The refusal of `head` on a server bound to `port`, or none when it may proceed.
[[nodiscard]] std::optional<HttpResponse> refuse_request(const HttpRequest& head,
                                                         std::uint16_t port);

}  // namespace tarnel::server
