#include "visual-cli/api/get_routes.h"

#include <functional>
#include <stdexcept>
#include <utility>

#include "engine/base/json/writer.h"
#include "visual-cli/api/api_error_response.h"
#include "visual-cli/api/graph_bodies.h"
#include "visual-cli/api/introspection_json.h"
#include "visual-cli/api/view_state_body.h"
#include "visual-cli/server/blocking_pool.h"
#include "visual-core/change/view_state.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_info.h"

namespace tarnel::server {

namespace {

// 200 "application/json" with the body `write(out)` writes.
template <class Write>
HttpResponse written_json_response(Write write) {
  HttpResponse response;
  response.headers.push_back({"content-type", "application/json"});
  response.body = json::write_compact(write);
  return response;
}

// The route answering from `read(session)`, an owned record or a core error, written by `write`.
template <class Read, class Write>
RouteHandler session_read_route(Read read, Write write) {
  RouteHandler handler;
  handler.answer = [read, write](const AppState& state, HttpRequest, Responder respond) {
    auto found = read(*state.session);
    if (!found) {
      return respond(
          api_error_response(api_error_from_core(std::move(found).error()), std::nullopt));
    }
    respond(written_json_response([&](json::JsonWriter& out) { return write(out, *found); }));
  };
  return handler;
}

// The describe job: the schema document with the session's tier and core type count.
DescribeResponse describe_job(const visual::Session& session) {
  auto schema = introspection_to_json(*session.store());
  if (!schema) throw std::runtime_error(schema.error());
  const auto& stats = session.catalogue()->meta;
  return DescribeResponse{.tier = stats.tier,
                          .core_type_count = stats.stats.core_type_count,
                          .schema = std::move(*schema)};
}

}  // namespace

RouteHandler meta_graph_route() {
  RouteHandler handler;
  handler.answer = [](const AppState& state, HttpRequest, Responder respond) {
    const auto& catalogue = *state.session->catalogue();
    respond(written_json_response(
        [&](json::JsonWriter& out) { return write_meta_graph_json_response(out, catalogue); }));
  };
  return handler;
}

RouteHandler view_state_route() {
  return session_read_route(
      [](const visual::Session& session) { return visual::session_view_state(session); },
      [](json::JsonWriter& out, const visual::ViewStateReport& report) {
        return write_view_state_json_response(out, report);
      });
}

RouteHandler session_route() {
  return session_read_route(
      [](const visual::Session& session) { return visual::session_build_info(session); },
      [](json::JsonWriter& out, const visual::SessionInfo& info) {
        return write_session_json_response(out, info);
      });
}

HttpResponse describe_job_response(TaskResult<DescribeResponse> found) {
  if (!found) return task_failed_response("describe", found.error().message);
  return written_json_response(
      [&](json::JsonWriter& out) { return write_describe_json_response(out, *found); });
}

RouteHandler describe_route() {
  RouteHandler handler;
  handler.answer = [](const AppState& state, HttpRequest, Responder respond) {
    run_blocking(
        "describe", [session = state.session]() { return describe_job(*session); },
        std::function<void(TaskResult<DescribeResponse>)>(
            [respond = std::move(respond)](TaskResult<DescribeResponse> found) {
              respond(describe_job_response(std::move(found)));
            }));
  };
  return handler;
}

}  // namespace tarnel::server
