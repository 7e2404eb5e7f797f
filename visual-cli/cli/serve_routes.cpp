/*
 * Gathers the route bindings of the separate API groups into one list and adds the WebSocket and
 * agent endpoints, of which only the latter is built from the state here.
 */
#include "visual-cli/cli/serve_routes.h"

#include <utility>

#include "visual-cli/api/api_routes.h"
#include "visual-cli/api/saved_query_routes.h"
#include "visual-cli/api/views_routes.h"
#include "visual-cli/mcp/mcp_service.h"
#include "visual-cli/output_api/output_routes.h"
#include "visual-cli/server/route_table.h"
#include "visual-cli/ws/ws_upgrade.h"

namespace tarnel::server::cli {

std::vector<RouteBinding> serve_routes(const AppState& state) {
  std::vector<RouteBinding> routes = api_route_bindings();
  // The loop keeps the returned list alive while its bindings are moved out.
  for (RouteBinding& binding : saved_query_route_bindings()) routes.push_back(std::move(binding));
  for (RouteBinding& binding : output_route_bindings()) routes.push_back(std::move(binding));
  for (RouteBinding& binding : views_route_bindings()) routes.push_back(std::move(binding));
  routes.push_back({kWsRoute, handle_ws()});
  routes.push_back({kMcpRoute, mcp_service_new(state)});
  return routes;
}

}  // namespace tarnel::server::cli
