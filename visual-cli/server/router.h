#pragma once
// The router: the route table of route_table.h with a handler and its own `AppState` copy bound
// to each route, and the fallback that serves the embedded client.
//
// The server knows no handler of its own beyond the fallback: the form that serves (the command
// line, a test) builds the bindings of routes to handlers and hands them to `build_router`; a
// route it does not bind answers as the fallback does.
//
// A handler answers (`answer`: called on a connection's thread with the whole request; it hands
// its response to the responder exactly once, from any thread, and must not block: graph work goes
// to the blocking pool), takes the connection over (`take_over`: the WebSocket upgrade and
// streamed answers; it receives the connection, its buffered bytes and the request, and the server
// forgets the connection), or both, with `takes_over` choosing per request.
//
// The router adds no middleware of its own: no cross-origin headers, no compression, no logging.

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "visual-cli/server/app_state.h"
#include "visual-cli/server/http_message.h"

namespace tarnel::server {

// Defined in upgrade_connection.h, which brings the HTTP library with it.
struct UpgradeConnection;
class ServerRuntime;

// Takes the answer to one request; callable once, from any thread. Dropping it unanswered answers
// 500.
using Responder = std::function<void(HttpResponse)>;

struct RouteHandler {
  std::function<void(const AppState&, HttpRequest, Responder)> answer;
  std::function<void(const AppState&, std::unique_ptr<UpgradeConnection>)> take_over;
  // When both `answer` and `take_over` are set: true for the requests `take_over` receives (called
  // with the whole request, on the connection's thread).
  std::function<bool(const HttpRequest&)> takes_over;
  // Called once, when serving starts, with the runtime the routes are served on.
  std::function<void(ServerRuntime&)> start;
  // Called once, from any thread, when the server starts to drain: connections taken over are not
  // tracked by the server, so their handler ends them here, or serving never returns.
  std::function<void()> drain;
};

// The handler of one route of the table, by its place in `route_table()` (route_table.h names
// the places of the routes that have handlers).
struct RouteBinding {
  std::size_t route = 0;
  RouteHandler handler;
};

struct Route {
  RouteHandler handler;
  AppState state;
};

struct Router {
  // One per entry of `route_table()`, in its order.
  std::vector<Route> routes;
  RouteHandler fallback;
  AppState state;
};

// The router over `state`: every route of the table bound to its handler in `bindings` (the
// fallback when it has none) and its own copy of the state; the fallback is `serve_asset`.
[[nodiscard]] Router build_router(AppState state, std::vector<RouteBinding> bindings);

// The embedded client's answer to `target` (serve_asset.h) as a response; for a path under `/api/`,
// 404 with the API's error body {"error": "no API route at /{path}"}.
[[nodiscard]] HttpResponse fallback_response(std::string_view target);

// A handler that answers as the fallback does.
[[nodiscard]] RouteHandler fallback_handler();

}  // namespace tarnel::server
