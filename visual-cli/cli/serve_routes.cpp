// The route table's handlers, bound by name: the WebSocket channel and the agent endpoint; the
// routes whose handlers are not built into this server (the JSON API) answer as the fallback does.

#include <string_view>

#include "visual-cli/mcp/mcp_service.h"
#include "visual-cli/server/router.h"
#include "visual-cli/ws/ws_upgrade.h"

namespace tarnel::server {

RouteHandler route_handler(std::string_view name, const AppState& state) {
  if (name == "mcp_service") return mcp_service_new(state);
  if (name == "handle_ws") return handle_ws();
  return fallback_handler();
}

}  // namespace tarnel::server
