#include "visual-cli/api/api_submit.h"

#include <optional>
#include <string>
#include <utility>

#include "engine/base/json/value_tree.h"
#include "visual-cli/api/api_error_response.h"
#include "visual-cli/api/api_reply.h"
#include "visual-cli/dispatch/dispatch.h"
#include "visual-core/change/request_id_limit.h"
#include "visual-core/protocol/wire_record_values.h"

namespace tarnel::server {

namespace {

constexpr std::string_view kSnapshotWithoutPublication =
    "internal error: a shared-snapshot reply came without its committed publication";

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

json::Value publication_body(const visual::SharedPublication& publication) {
  return api_shared_snapshot_body(publication.meta, publication.points, publication.links);
}

// The reply body before the envelope, or none when a shared snapshot lacks its publication.
std::optional<json::Value> submit_reply_body(const DispatchOutcome& outcome) {
  return std::visit(
      Overloaded{
          [&](const visual::SharedSnapshotMeta&) -> std::optional<json::Value> {
            if (!outcome.publication) return std::nullopt;
            return publication_body(*outcome.publication);
          },
          [&](const visual::ReplacedViewOutcome& replaced) -> std::optional<json::Value> {
            return publication_body(outcome.publication ? *outcome.publication
                                                        : replaced.publication);
          },
          [](const visual::SliceOutcome& slice) -> std::optional<json::Value> {
            return api_graph_slice_body(slice.slice.slice, slice.slice.compaction,
                                        slice.slice.points, slice.slice.links);
          },
          [](const visual::ServerLayout& layout) -> std::optional<json::Value> {
            return api_layout_body(layout.meta, layout.points);
          },
          [](const auto& record) -> std::optional<json::Value> { return api_reply_body(record); },
      },
      outcome.reply.value);
}

std::optional<std::string_view> optional_view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

json::Value optional_text_value(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value();
}

}  // namespace

HttpResponse api_request_reply(const DispatchOutcome& outcome) {
  std::optional<json::Value> body = submit_reply_body(outcome);
  if (!body) {
    return api_error_response(ApiError::internal(std::string(kSnapshotWithoutPublication)),
                              optional_view(outcome.request_id));
  }
  return json_value_response(200, api_reply_with_envelope(std::move(*body), outcome.stamp,
                                                          optional_view(outcome.request_id)));
}

void api_submit(const AppState& state, visual::Request request, visual::MutationOptions options,
                Responder respond) {
  std::optional<std::string> echo = visual::request_id_echo(options.request_id);
  dispatch_shared_request(
      state, visual::SharedRequest{std::move(request), std::move(options)},
      [echo = std::move(echo), respond = std::move(respond)](DispatchResult result) {
        if (!result) return respond(api_error_response(result.error(), optional_view(echo)));
        respond(api_request_reply(*result));
      });
}

void api_submit_broadcast(const AppState& state, visual::Request request,
                          visual::MutationOptions options, Responder respond) {
  std::optional<std::string> echo = visual::request_id_echo(options.request_id);
  dispatch_shared_request(
      state, visual::SharedRequest{std::move(request), std::move(options)},
      [state, echo = std::move(echo), respond = std::move(respond)](DispatchResult result) {
        if (!result) return respond(api_error_response(result.error(), optional_view(echo)));
        json::Object body;
        body.insert("clients", json::Value::u64(state.updates.receiver_count()));
        body.insert("request_id", optional_text_value(result->request_id));
        body.insert("stamp", result->stamp
                                 ? visual::serialize_revision_stamp_to_value(*result->stamp)
                                 : json::Value());
        respond(json_value_response(200, json::Value(std::move(body))));
      });
}

}  // namespace tarnel::server
