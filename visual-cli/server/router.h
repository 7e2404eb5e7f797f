#pragma once
// The router: the route table of route_table.h with a handler and its own `AppState` copy bound
// to each route, and the fallback that serves the embedded client.
//
// A handler either answers (`answer`: called on a connection's thread with the whole request; it
// hands its response to the responder exactly once, from any thread, and must not block: graph
// work goes to the blocking pool) or takes the connection over (`take_over`: the WebSocket upgrade
// and streamed answers; it receives the connection, its buffered bytes and the request, and the
// server forgets the connection). A route whose handler is not built into this server answers as
// the fallback does.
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

// Takes the answer to one request; callable once, from any thread. Dropping it unanswered answers
// 500.
using Responder = std::function<void(HttpResponse)>;

struct RouteHandler {
  std::function<void(const AppState&, HttpRequest, Responder)> answer;
  std::function<void(const AppState&, std::unique_ptr<UpgradeConnection>)> take_over;
  // Called once, from any thread, when the server starts to drain: connections taken over are not
  // tracked by the server, so their handler ends them here, or serving never returns.
  std::function<void()> drain;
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

// The router over `state`: every route of the table bound to its handler and its own copy of the
// state; the fallback is `serve_asset`.
// The handler bound to the route table's handler called `name` (a server's routes reach the
// channel, the agent endpoint and the API, which sit above this folder). Defined by the layer that
// holds those handlers (visual-cli/routes/); a name it does not bind answers as the fallback.
[[nodiscard]] RouteHandler route_handler(std::string_view name, const AppState& state);

[[nodiscard]] Router build_router(AppState state);

// The embedded client's answer to `target` (serve_asset.h) as a response.
[[nodiscard]] HttpResponse fallback_response(std::string_view target);

// A handler that answers as the fallback does.
[[nodiscard]] RouteHandler fallback_handler();

}  // namespace tarnel::server
