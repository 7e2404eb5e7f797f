/*
 * Sends a session request to the dispatcher and turns the outcome into an HTTP response. Both
 * submit functions first take the id to echo out of the options, then move request and options
 * into the dispatch, with a callback that owns the echo and the responder. When the dispatch
 * fails, the callback answers an error carrying that echo. When it succeeds, api_submit sends the
 * reply chosen by the variant the outcome holds, while api_submit_broadcast sends a small object
 * of its own.
 */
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

// Sent as an internal error when the reply is a SharedSnapshotMeta and the outcome holds no
// publication.
constexpr std::string_view kSnapshotWithoutPublication =
    "internal error: a shared-snapshot reply came without its committed publication";

// Joins several lambdas into one visitor. Overload resolution prefers a lambda with the exact type
// over the generic `const auto&` one, so the generic one takes just the kinds not listed.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// The view borrows the string's bytes, so the optional passed in must outlive the result.
std::optional<std::string_view> optional_view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

// The reply body with its envelope, or none when a shared snapshot lacks its publication. The
// replies that carry whole views (shared snapshot, graph slice, layout) are written as text
// straight from their records; the others go through their trees.
std::optional<std::string> submit_reply_text(const DispatchOutcome& outcome) {
  const std::optional<std::string_view> request_id = optional_view(outcome.request_id);
  const auto snapshot_text = [&](const visual::SharedPublication& publication) {
    return api_shared_snapshot_text(publication.meta, publication.points, publication.links,
                                    outcome.stamp, request_id);
  };
  return std::visit(
      Overloaded{
          [&](const visual::SharedSnapshotMeta&) -> std::optional<std::string> {
            // The points and links come from the publication, so without it there is no body to
            // write. Its meta is used as well, in place of the one in the reply, which keeps meta
            // and arrays from the same publication.
            if (!outcome.publication) return std::nullopt;
            return snapshot_text(*outcome.publication);
          },
          [&](const visual::ReplacedViewOutcome& replaced) -> std::optional<std::string> {
            // This kind brings a publication of its own as a fallback, so it always yields a text.
            return snapshot_text(outcome.publication ? *outcome.publication : replaced.publication);
          },
          [&](const visual::SliceOutcome& slice) -> std::optional<std::string> {
            return api_graph_slice_text(slice.slice.slice, slice.slice.compaction,
                                        slice.slice.points, slice.slice.links, outcome.stamp,
                                        request_id);
          },
          [&](const visual::ServerLayout& layout) -> std::optional<std::string> {
            return api_layout_text(layout.meta, layout.points, outcome.stamp, request_id);
          },
          [&](const auto& record) -> std::optional<std::string> {
            // A reply kind without a lambda above needs an api_reply_body overload, or this does
            // not compile. The envelope is set on the tree before it becomes text, so its keys are
            // sorted in with the others.
            return json::to_json_text(
                api_reply_with_envelope(api_reply_body(record), outcome.stamp, request_id));
          },
      },
      outcome.reply.value);
}

json::Value optional_text_value(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value();
}

}  // namespace

HttpResponse api_request_reply(const DispatchOutcome& outcome) {
  std::optional<std::string> text = submit_reply_text(outcome);
  if (!text) {
    return api_error_response(ApiError::internal(std::string(kSnapshotWithoutPublication)),
                              optional_view(outcome.request_id));
  }
  HttpResponse response;
  response.status = 200;
  response.headers.push_back({"content-type", "application/json"});
  response.body = std::move(*text);
  return response;
}

void api_submit(const AppState& state, visual::Request request, visual::MutationOptions options,
                Responder respond) {
  // Must be read before the options are moved into the request below. An id of 128 bytes is
  // echoed; one of 129 gives none, and the error then carries no id.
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
        // Counted when the answer is built, not when the request was submitted.
        body.insert("clients", json::Value::u64(state.updates.receiver_count()));
        // An absent id or stamp is written as null here, so the three keys are present in each
        // success answer; in api_submit's replies an absent one adds nothing.
        body.insert("request_id", optional_text_value(result->request_id));
        body.insert("stamp", result->stamp
                                 ? visual::serialize_revision_stamp_to_value(*result->stamp)
                                 : json::Value());
        respond(json_value_response(200, json::Value(std::move(body))));
      });
}

}  // namespace tarnel::server
