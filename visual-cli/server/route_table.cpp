/*
 * Finds the route of a request by scanning a fixed table for an exact path and then testing the
 * method. The result carries the row's index, which the session uses to pick the handler from the
 * router's own list, so the order of the rows matters beyond this table.
 */
#include "visual-cli/server/route_table.h"

#include <array>

namespace tarnel::server {

namespace {

using enum RouteMethod;

// Adding or removing a row ahead of "/ws" also means changing `kRouteCount`, `kWsRoute` and
// `kMcpRoute`.
constexpr std::array<RouteEntry, kRouteCount> kRoutes = {{
    {Get, "/api/meta-graph"},
    {Get, "/api/session"},
    {Get, "/api/describe"},
    {Get, "/api/view-state"},
    {Post, "/api/cypher"},
    {Post, "/api/records"},
    {Post, "/api/calculate"},
    {Post, "/api/field-detail"},
    {Post, "/api/browse-type"},
    {Post, "/api/load-nodes"},
    {Post, "/api/load-entities"},
    {Post, "/api/search"},
    {Post, "/api/preview"},
    {Post, "/api/expand"},
    {Post, "/api/collapse"},
    {Post, "/api/node"},
    {Post, "/api/property-stats"},
    {Post, "/api/validate"},
    {Get, "/api/views"},
    {Post, "/api/views/save"},
    {Post, "/api/views/restore"},
    {Post, "/api/views/delete"},
    {Get, "/api/history"},
    {Post, "/api/history/restore"},
    {Get, "/api/queries"},
    {Post, "/api/queries/save"},
    {Post, "/api/queries/delete"},
    {Post, "/api/queries/history"},
    {Post, "/api/reset"},
    {Post, "/api/focus"},
    {Post, "/api/highlight"},
    {Post, "/api/appearance"},
    {Post, "/api/layout"},
    {Post, "/api/subset"},
    {Post, "/api/caption"},
    {Post, "/api/presentation"},
    {Post, "/api/render/preview"},
    {Post, "/api/render/download"},
    {Post, "/api/export/preview"},
    {Post, "/api/export/download"},
    {Post, "/api/render"},
    {Get, "/api/export"},
    {Any, "/ws"},
    {Any, "/mcp"},
}};

// These stop the build when a changed row order moves either channel away from its index constant.
static_assert(kRoutes[kWsRoute].path == "/ws");
static_assert(kRoutes[kMcpRoute].path == "/mcp");

bool method_takes(RouteMethod route, std::string_view method) {
  switch (route) {
    case Get:
      // Method names compare case-sensitively, so "get" on a GET route ends in a 405.
      return method == "GET" || method == "HEAD";
    case Post:
      return method == "POST";
    case Any:
      return true;
  }
  return false;
}

}  // namespace

std::span<const RouteEntry, kRouteCount> route_table() { return kRoutes; }

RouteMatch match_route(std::string_view method, std::string_view target) {
  const std::string_view path = target.substr(0, target.find('?'));
  for (std::size_t i = 0; i < kRoutes.size(); ++i) {
    // The first row with the path settles the result, so a path can have only one row; a second
    // one with another method would never be reached.
    if (kRoutes[i].path != path) continue;
    if (method_takes(kRoutes[i].method, method)) {
      return {RouteMatch::Kind::Route, i, {}};
    }
    // An `Any` row takes every method and cannot get here, so a row that is not `Get` must be
    // `Post`.
    return {RouteMatch::Kind::MethodNotAllowed, i, kRoutes[i].method == Get ? "GET,HEAD" : "POST"};
  }
  // The default match is `Fallback`; its index 0 does not refer to the first row.
  return {};
}

}  // namespace tarnel::server
