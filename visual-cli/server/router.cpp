#include "visual-cli/server/router.h"

#include <string>
#include <utility>

#include "visual-cli/assets/serve_asset.h"
#include "visual-cli/server/route_table.h"

namespace tarnel::server {

HttpResponse fallback_response(std::string_view target) {
  AssetResponse asset = serve_asset(target);
  HttpResponse response;
  response.status = asset.status;
  response.headers.push_back({"content-type", std::string(asset.content_type)});
  if (!asset.cache_control.empty()) {
    response.headers.push_back({"cache-control", std::string(asset.cache_control)});
  }
  response.body = std::move(asset.text);
  response.static_body = asset.bytes;
  return response;
}

RouteHandler fallback_handler() {
  RouteHandler handler;
  handler.answer = [](const AppState&, HttpRequest request, Responder respond) {
    respond(fallback_response(request.target));
  };
  return handler;
}

Router build_router(AppState state) {
  Router router;
  router.routes.reserve(kRouteCount);
  for (const RouteEntry& entry : route_table()) {
    router.routes.push_back(Route{route_handler(entry.handler, state), state});
  }
  router.fallback = fallback_handler();
  router.state = std::move(state);
  return router;
}

}  // namespace tarnel::server
