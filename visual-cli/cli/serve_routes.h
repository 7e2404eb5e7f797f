#pragma once
// The routes a served graph answers beyond the embedded client, each bound to its handler: the
// JSON API's routes that act through the session and the lint route (api_routes.h), the four
// saved-query routes (saved_query_routes.h), the six saved-view and history routes
// (views_routes.h), the WebSocket channel on `/ws` (ws_upgrade.h) and the
// agent endpoint on `/mcp` (mcp_service.h). The other `/api/` routes are not bound in this build
// and answer with the page.

#include <vector>

#include "visual-cli/server/app_state.h"
#include "visual-cli/server/router.h"

namespace tarnel::server::cli {

// The bindings the serve form hands to the router of a server over `state`.
[[nodiscard]] std::vector<RouteBinding> serve_routes(const AppState& state);

}  // namespace tarnel::server::cli
