#include "visual-cli/server/route_table.h"

#include <array>

namespace tarnel::server {

namespace {

using enum RouteMethod;

constexpr std::array<RouteEntry, kRouteCount> kRoutes = {{
    {Get, "/api/meta-graph", "handle_meta_graph"},
    {Get, "/api/session", "handle_session"},
    {Get, "/api/describe", "handle_describe"},
    {Get, "/api/view-state", "handle_view_state"},
    {Post, "/api/cypher", "handle_cypher"},
    {Post, "/api/records", "handle_records"},
    {Post, "/api/calculate", "handle_calculate"},
    {Post, "/api/field-detail", "handle_field_detail"},
    {Post, "/api/browse-type", "handle_browse_type"},
    {Post, "/api/load-nodes", "handle_load_nodes"},
    {Post, "/api/load-entities", "handle_load_entities"},
    {Post, "/api/search", "handle_search"},
    {Post, "/api/preview", "handle_preview"},
    {Post, "/api/expand", "handle_expand"},
    {Post, "/api/collapse", "handle_collapse"},
    {Post, "/api/node", "handle_node"},
    {Post, "/api/property-stats", "handle_property_stats"},
    {Post, "/api/validate", "handle_validate"},
    {Get, "/api/views", "handle_views"},
    {Post, "/api/views/save", "handle_views_save"},
    {Post, "/api/views/restore", "handle_views_restore"},
    {Post, "/api/views/delete", "handle_views_delete"},
    {Get, "/api/history", "handle_history"},
    {Post, "/api/history/restore", "handle_history_restore"},
    {Get, "/api/queries", "handle_queries"},
    {Post, "/api/queries/save", "handle_queries_save"},
    {Post, "/api/queries/delete", "handle_queries_delete"},
    {Post, "/api/queries/history", "handle_queries_history"},
    {Post, "/api/reset", "handle_reset"},
    {Post, "/api/focus", "handle_focus"},
    {Post, "/api/highlight", "handle_highlight"},
    {Post, "/api/appearance", "handle_appearance"},
    {Post, "/api/layout", "handle_layout"},
    {Post, "/api/subset", "handle_subset"},
    {Post, "/api/caption", "handle_caption"},
    {Post, "/api/presentation", "handle_presentation"},
    {Post, "/api/render/preview", "handle_render_preview"},
    {Post, "/api/render/download", "handle_render_download"},
    {Post, "/api/export/preview", "handle_export_preview"},
    {Post, "/api/export/download", "handle_export_download"},
    {Post, "/api/render", "handle_render"},
    {Get, "/api/export", "handle_export"},
    {Any, "/ws", "handle_ws"},
    {Any, "/mcp", "mcp_service"},
}};

bool method_takes(RouteMethod route, std::string_view method) {
  switch (route) {
    case Get:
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
    if (kRoutes[i].path != path) continue;
    if (method_takes(kRoutes[i].method, method)) {
      return {RouteMatch::Kind::Route, i, {}};
    }
    return {RouteMatch::Kind::MethodNotAllowed, i, kRoutes[i].method == Get ? "GET,HEAD" : "POST"};
  }
  return {};
}

}  // namespace tarnel::server
