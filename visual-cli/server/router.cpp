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

Router build_router(AppState state, std::vector<RouteBinding> bindings) {
  Router router;
  router.routes.assign(kRouteCount, Route{fallback_handler(), state});
  for (RouteBinding& binding : bindings) {
    router.routes.at(binding.route).handler = std::move(binding.handler);
  }
  router.fallback = fallback_handler();
  router.state = std::move(state);
  return router;
}

}  // namespace tarnel::server
