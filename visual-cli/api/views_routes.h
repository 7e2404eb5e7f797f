#pragma once
// The six routes of saved views and the recovery history, each a thin door to its operation
// (views_api.h): decode the body where there is one, run the operation, answer its JSON.
//
//   GET  /api/views            handle_views            none              views_api_list
//   POST /api/views/save       handle_views_save       save body         views_api_save
//   POST /api/views/restore    handle_views_restore    named-view body   views_api_restore
//   POST /api/views/delete     handle_views_delete     named-view body   views_api_delete
//   GET  /api/history          handle_history          none              views_api_history
//   POST /api/history/restore  handle_history_restore  checkpoint body   views_api_restore_history
//
// Bodies (view_request_bodies.h) are refused by the JSON body extraction (json_body.h: 415, 400,
// 422) and then nothing runs. Answers go through `api_json_or_error`: 200 with the operation's
// object, else the error answer with the body's "request_id" when it fits (GET routes have none).

#include <expected>
#include <vector>

#include "visual-cli/request/view_request_bodies.h"
#include "visual-cli/server/http_message.h"
#include "visual-cli/server/router.h"
#include "visual-core/model/named_view.h"

namespace tarnel::server {

void handle_views(const AppState& state, HttpRequest request, Responder respond);
void handle_views_save(const AppState& state, HttpRequest request, Responder respond);
void handle_views_restore(const AppState& state, HttpRequest request, Responder respond);
void handle_views_delete(const AppState& state, HttpRequest request, Responder respond);
void handle_history(const AppState& state, HttpRequest request, Responder respond);
void handle_history_restore(const AppState& state, HttpRequest request, Responder respond);

// The body of the restore and delete routes.
[[nodiscard]] std::expected<visual::NamedView, HttpResponse> extract_named_view_request(
    const HttpRequest& request);

// The six routes bound to their handlers, by their places in the route table.
[[nodiscard]] std::vector<RouteBinding> views_route_bindings();

}  // namespace tarnel::server
