#pragma once
// The upgrade of GET `/ws` to the WebSocket channel. The request is checked in this order, and the
// first failing check answers in plain text and closes the connection; no session is created:
//
//   the method is GET                                   405 "Request method must be `GET`"
//   Connection, lower-cased, contains "upgrade"         400 "Connection header did not include
//                                                           'upgrade'"
//   Upgrade is "websocket", ASCII case ignored          400 "`Upgrade` header did not include
//                                                           'websocket'"
//   Sec-WebSocket-Key is present                        400 "`Sec-WebSocket-Key` header missing"
//   Sec-WebSocket-Version is "13"                       400 "`Sec-WebSocket-Version` header did
//                                                           not include '13'"
//   the connection can be upgraded (HTTP/1.1)           426 "WebSocket request couldn't be
//                                                           upgraded since no upgrade state was
//                                                           present"
//
// No origin, host (checked by the server for every route), query or cookie test is added. An
// accepted upgrade answers 101 with its Sec-WebSocket-Accept, no subprotocol and no extension, and
// runs the socket session (websocket_session.h). An upgrade that fails after the checks writes
// "tarnel-visual: websocket upgrade failed: {}" to standard error.

#include <optional>
#include <string>
#include <string_view>

#include "visual-cli/server/router.h"

namespace tarnel::server {

// The parts of a request head the upgrade checks.
struct UpgradeHead {
  std::string_view method;
  // 10 for HTTP/1.0, 11 for HTTP/1.1.
  unsigned version = 11;
  std::optional<std::string_view> connection;
  std::optional<std::string_view> upgrade;
  std::optional<std::string_view> key;
  std::optional<std::string_view> websocket_version;
};

struct UpgradeRefusal {
  unsigned status = 400;
  std::string_view text;
};

// The first failing check, or none when the request may be upgraded.
[[nodiscard]] std::optional<UpgradeRefusal> ws_upgrade_refusal(const UpgradeHead& head);

// The route handler of `/ws`: takes the connection over.
[[nodiscard]] RouteHandler handle_ws();

}  // namespace tarnel::server
