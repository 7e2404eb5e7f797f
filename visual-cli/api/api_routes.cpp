/*
 * Builds the handlers of the POST routes and pairs each with its index in the route table. A
 * typical handler decodes the body text, wraps the result as one kind of visual::Request and gives
 * it, with the decoded options and the responder, to a submit function. A body that fails to
 * decode is answered at once and nothing is submitted. Reset and validate have handlers of their
 * own, because a reset may come without a body and a validation goes to the blocking pool instead
 * of the dispatcher. The handlers capture no application state: it reaches them as an argument
 * with each request.
 */
#include "visual-cli/api/api_routes.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/json/writer.h"
#include "visual-cli/api/api_error_response.h"
#include "visual-cli/api/api_submit.h"
#include "visual-cli/api/export_route.h"
#include "visual-cli/api/get_routes.h"
#include "visual-cli/api/graph_bodies.h"
#include "visual-cli/api/json_body.h"
#include "visual-cli/api/render_route.h"
#include "visual-cli/request/mutation_options_reader.h"
#include "visual-cli/request/presentation_settings_reader.h"
#include "visual-cli/request/request_bodies.h"
#include "visual-cli/request/request_body.h"
#include "visual-cli/server/blocking_pool.h"
#include "visual-cli/server/route_table.h"
#include "visual-core/query/query_validate.h"
#include "visual-core/session/session.h"

namespace tarnel::server {

namespace {

using Submit = void (*)(const AppState&, visual::Request, visual::MutationOptions, Responder);

// A route whose body `decode(text)` gives a `RequestBody<R>`, submitted as the kind `make(R&&)`.
template <class Decode, class Make>
RouteHandler body_route(Decode decode, Make make, Submit submit) {
  // The decoder, the maker and the submit function are captured by value, since the handler is
  // called long after this function has returned.
  RouteHandler handler;
  handler.answer = [decode, make, submit](const AppState& state, HttpRequest request,
                                          Responder respond) {
    auto body = extract_json_body(request, decode);
    // Returning here keeps the answers to one per request: the responder is either called with the
    // error or handed on to the submit function, not both.
    if (!body) return respond(std::move(body).error());
    // The request and the options are moved out of two separate members of the decoded body, so
    // the order in which the compiler evaluates these arguments does not matter.
    submit(state, visual::Request{make(std::move(body->body))}, std::move(body->options),
           std::move(respond));
  };
  return handler;
}

// A route reading the body record `record()` and submitting it as the kind `Kind`.
template <class Kind, class R>
RouteHandler record_route(const json::Record<R>& (*record)(), Submit submit) {
  // A caller names only Kind; R is deduced from the record function. Kind is what separates routes
  // that share a body: slot_request_record serves collapse, node and preview, and the same decoded
  // slot becomes a CollapseRequest, a NodeDetailRequest or a PreviewRequest.
  return body_route(
      [record](std::string_view text) {
        // The record function is called per request, not when the route is bound.
        return deserialize_request_body_from_text(text, record());
      },
      [](R&& body) { return Kind{std::move(body)}; }, submit);
}

// The decoded AppearanceInput is itself the request kind, so it needs no wrapping. The maker's
// return type is deduced as a plain value, so the moved input is returned as a new object and not
// as a reference to the parameter.
RouteHandler appearance_route() {
  return body_route(
      [](std::string_view text) { return deserialize_appearance_body_from_text(text); },
      [](visual::AppearanceInput&& body) { return std::move(body); }, api_submit_broadcast);
}

// Cannot go through body_route, which expects a decoded body holding both a request and options,
// and which reads a body in each case. Here the decoder yields the options alone and the
// ResetRequest is made empty.
RouteHandler reset_route() {
  RouteHandler handler;
  handler.answer = [](const AppState& state, HttpRequest request, Responder respond) {
    // Keeps its default value when the header test below fails, and is submitted like that.
    visual::MutationOptions options;
    if (has_content_type(request)) {
      auto body = extract_json_body(request, [](std::string_view text) {
        return deserialize_mutation_options_from_json(text);
      });
      if (!body) return respond(std::move(body).error());
      options = std::move(*body);
    }
    api_submit(state, visual::Request{visual::ResetRequest{}}, std::move(options),
               std::move(respond));
  };
  return handler;
}

// Builds no visual::Request: the query text is checked against the session's store by a job, and
// the job's callback answers.
RouteHandler validate_route() {
  RouteHandler handler;
  handler.answer = [](const AppState& state, HttpRequest request, Responder respond) {
    auto body = extract_json_body(request, [](std::string_view text) {
      return deserialize_validate_request_from_text(text);
    });
    if (!body) return respond(std::move(body).error());
    // The job captures the store handle and the query text themselves, not `state` or `body`,
    // because it may run after this handler has returned.
    auto job = [graph = state.session->store(), query = std::move(body->query)]() {
      return visual::query_validate(*graph, query);
    };
    // std::function needs a copyable callable, so the responder captured in this callback has to
    // be copyable too.
    run_blocking("validate", std::move(job),
                 std::function<void(TaskResult<visual::ValidateResponse>)>(
                     [respond = std::move(respond)](TaskResult<visual::ValidateResponse> found) {
                       // This branch is for a job that did not complete. Problems found in the
                       // query text are part of a ValidateResponse and take the path below.
                       if (!found) {
                         return respond(task_failed_response("validate", found.error().message));
                       }
                       HttpResponse response;
                       response.headers.push_back({"content-type", "application/json"});
                       response.body = json::write_compact([&](json::JsonWriter& out) {
                         return write_validate_json_response(out, *found);
                       });
                       respond(std::move(response));
                     }));
  };
  return handler;
}

// The place of `path` in the route table. Requires: the table has it.
std::size_t route_place(std::string_view path) {
  // The size test comes first, so the table is not read past its end. A path found at index 2
  // gives 2; a path the table lacks would give table.size(), which is no valid place, so a route
  // added to the list below must be in the route table with the same spelling.
  const auto table = route_table();
  std::size_t place = 0;
  while (place < table.size() && table[place].path != path) ++place;
  return place;
}

}  // namespace

std::vector<RouteBinding> api_route_bindings() {
  using namespace visual;
  // The submit function named in a row decides the form of the answer: api_submit sends the
  // session's reply, api_submit_broadcast only the client count, the request id and the stamp.
  const std::pair<std::string_view, RouteHandler> routes[] = {
      // Loading.
      {"/api/load-nodes", record_route<LoadNodesRequest>(load_nodes_request_record, api_submit)},
      {"/api/browse-type", record_route<BrowseTypeRequest>(browse_type_request_record, api_submit)},
      {"/api/load-entities",
       record_route<LoadEntitiesRequest>(load_entities_request_record, api_submit)},
      {"/api/expand", record_route<ExpandRequest>(expand_request_record, api_submit)},
      {"/api/collapse", record_route<CollapseRequest>(slot_request_record, api_submit)},
      {"/api/reset", reset_route()},
      {"/api/calculate", record_route<CalculateRequest>(calculate_request_record, api_submit)},
      // Reads.
      {"/api/node", record_route<NodeDetailRequest>(slot_request_record, api_submit)},
      {"/api/preview", record_route<PreviewRequest>(slot_request_record, api_submit)},
      {"/api/field-detail",
       record_route<FieldDetailRequest>(field_detail_request_record, api_submit)},
      {"/api/property-stats",
       record_route<PropertyStatsRequest>(property_stats_request_record, api_submit)},
      {"/api/cypher", record_route<CypherRequest>(cypher_request_record, api_submit)},
      {"/api/search", record_route<SearchRequest>(search_request_record, api_submit)},
      {"/api/records", record_route<RecordsRequest>(records_request_record, api_submit)},
      {"/api/validate", validate_route()},
      // Presentation.
      {"/api/appearance", appearance_route()},
      {"/api/presentation",
       record_route<PresentationSettings>(presentation_settings_record, api_submit)},
      {"/api/focus", record_route<FocusRequest>(focus_request_record, api_submit_broadcast)},
      {"/api/highlight",
       record_route<HighlightRequest>(highlight_request_record, api_submit_broadcast)},
      {"/api/caption", record_route<CaptionRequest>(caption_request_record, api_submit)},
      {"/api/layout", record_route<LayoutRequest>(layout_request_record, api_submit)},
      {"/api/subset", record_route<SubsetRequest>(subset_request_record, api_submit)},
      // Read-only views of the graph and the shared view.
      {"/api/meta-graph", meta_graph_route()},
      {"/api/view-state", view_state_route()},
      {"/api/session", session_route()},
      {"/api/describe", describe_route()},
      // One-shot outputs.
      {"/api/render", render_route()},
      {"/api/export", export_route()},
  };
  std::vector<RouteBinding> bindings;
  // Each binding carries its own place, so the rows above may stand in any order. The array is
  // const, so handlers are copied into the bindings, not moved.
  for (const auto& [path, handler] : routes) bindings.push_back({route_place(path), handler});
  return bindings;
}

}  // namespace tarnel::server
