/*
 * Connects the HTTP routes for named views and history to the operations that carry them out. A
 * handler with a body decodes it, copies out the request id, moves the body into the operation and
 * passes a callback that turns the result into the response. The handler itself sends something
 * only when the body is refused; otherwise the answer waits for the operation to run the callback.
 */
#include "visual-cli/api/views_routes.h"

#include <optional>
#include <string>
#include <utility>

#include "visual-cli/api/api_json_or_error.h"
#include "visual-cli/api/json_body.h"
#include "visual-cli/server/route_table.h"
#include "visual-cli/views_api/views_api.h"

namespace tarnel::server {

namespace {

// Answers the operation's result with the request's id for its error answer.
ViewsDone views_route_answer(std::optional<std::string> request_id, Responder respond) {
  // The callback owns both the id and the responder, so it does not depend on the handler's
  // locals, which may be gone when it runs.
  return [request_id = std::move(request_id), respond = std::move(respond)](ViewsResult result) {
    respond(api_json_or_error(result, request_id));
  };
}

RouteHandler views_route(void (*handle)(const AppState&, HttpRequest, Responder)) {
  RouteHandler handler;
  handler.answer = handle;
  return handler;
}

}  // namespace

// Restore and delete share this reader because a `NamedView` is all they need; the other two POST
// routes pass their own deserializers.
std::expected<visual::NamedView, HttpResponse> extract_named_view_request(
    const HttpRequest& request) {
  return extract_json_body(request, &deserialize_named_view_request_from_text);
}

// The request is ignored and no body is decoded, so there is no id to pass on.
void handle_views(const AppState& state, HttpRequest, Responder respond) {
  views_api_list(state, views_route_answer(std::nullopt, std::move(respond)));
}

void handle_views_save(const AppState& state, HttpRequest request, Responder respond) {
  auto body = extract_json_body(request, &deserialize_save_view_request_from_text);
  // Returning here keeps the responder from being used twice, since it is moved into the callback
  // further down.
  if (!body) return respond(std::move(body).error());
  // The id is copied in a statement of its own, before the body is moved. Reading it inside the
  // call below would depend on which argument is evaluated first.
  std::optional<std::string> request_id = body->options.request_id;
  views_api_save(state, std::move(*body),
                 views_route_answer(std::move(request_id), std::move(respond)));
}

void handle_views_restore(const AppState& state, HttpRequest request, Responder respond) {
  auto body = extract_named_view_request(request);
  if (!body) return respond(std::move(body).error());
  // A copy rather than a move, so the body given to the operation still carries its id.
  std::optional<std::string> request_id = body->options.request_id;
  views_api_restore(state, std::move(*body),
                    views_route_answer(std::move(request_id), std::move(respond)));
}

void handle_views_delete(const AppState& state, HttpRequest request, Responder respond) {
  auto body = extract_named_view_request(request);
  if (!body) return respond(std::move(body).error());
  std::optional<std::string> request_id = body->options.request_id;
  views_api_delete(state, std::move(*body),
                   views_route_answer(std::move(request_id), std::move(respond)));
}

void handle_history(const AppState& state, HttpRequest, Responder respond) {
  views_api_history(state, views_route_answer(std::nullopt, std::move(respond)));
}

// Reads a different body from the named-view restore: a history entry is not addressed through a
// `NamedView`.
void handle_history_restore(const AppState& state, HttpRequest request, Responder respond) {
  auto body = extract_json_body(request, &deserialize_restore_history_from_text);
  if (!body) return respond(std::move(body).error());
  std::optional<std::string> request_id = body->options.request_id;
  views_api_restore_history(state, std::move(*body),
                            views_route_answer(std::move(request_id), std::move(respond)));
}

// Each handler is paired with the place found for its method and path, so the order of this list
// does not decide which handler answers.
std::vector<RouteBinding> views_route_bindings() {
  return {
      {match_route("GET", "/api/views").route, views_route(&handle_views)},
      {match_route("POST", "/api/views/save").route, views_route(&handle_views_save)},
      {match_route("POST", "/api/views/restore").route, views_route(&handle_views_restore)},
      {match_route("POST", "/api/views/delete").route, views_route(&handle_views_delete)},
      {match_route("GET", "/api/history").route, views_route(&handle_history)},
      {match_route("POST", "/api/history/restore").route, views_route(&handle_history_restore)},
  };
}

}  // namespace tarnel::server
