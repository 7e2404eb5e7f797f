/*
 * Answers requests that no bound handler claims and assembles the table of routes. `build_router`
 * first puts the fallback handler in every slot, then overwrites the slots that have a binding.
 * The fallback tries the API's JSON 404 first and turns to the embedded client's assets only when
 * the path lies outside the API.
 */
#include "visual-cli/server/router.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>

#include "engine/base/json/value_tree.h"
#include "engine/base/json/writer.h"

#include "visual-cli/assets/serve_asset.h"
#include "visual-cli/server/route_table.h"

namespace tarnel::server {

namespace {

// A path under `/api/` that no route claims is a client of the JSON API asking for something that
// is not there: it gets the API's error body, not the page that a client-side route would get.
std::optional<HttpResponse> unknown_api_response(std::string_view target) {
  // Without a `?`, `find` gives npos and `substr` keeps the whole target. `//api/x?y=1` is reduced
  // to `api/x` and gets the 404; `/apix` matches neither test below and goes on to the assets.
  std::string_view path = target.substr(0, target.find('?'));
  while (path.starts_with('/')) path.remove_prefix(1);
  if (path != "api" && !path.starts_with("api/")) return std::nullopt;
  engine::json::Object body;
  body.insert("error", fmt::format("no API route at /{}", path));
  HttpResponse response;
  response.status = 404;
  response.headers.push_back({"content-type", "application/json"});
  response.body = engine::json::to_json_text(engine::json::Value(std::move(body)));
  return response;
}

}  // namespace

HttpResponse fallback_response(std::string_view target) {
  if (auto api = unknown_api_response(target)) return std::move(*api);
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
  // Copies `state` into each slot, so the move into `router.state` has to stay after this.
  router.routes.assign(kRouteCount, Route{fallback_handler(), state});
  for (RouteBinding& binding : bindings) {
    // `at` throws on a place outside the table; of two bindings for one route, the later wins.
    router.routes.at(binding.route).handler = std::move(binding.handler);
  }
  router.fallback = fallback_handler();
  router.state = std::move(state);
  return router;
}

}  // namespace tarnel::server
