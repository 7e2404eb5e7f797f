/*
 * Carries a tool's request to the dispatcher or to the private-read road and shapes what comes
 * back. A change goes through mcp_submit_request, whose callback sorts the dispatcher's result
 * into a SubmitAnswer; the view path and the settings path then each turn that answer into a tool
 * outcome. A read stops at ReadAnswer and leaves the shaping to the caller's `done`. The
 * asynchronous steps move `done` and the request into what they hand on, so nothing after the
 * hand-over may use them.
 */
#include "visual-cli/mcp/tool_steps.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "engine/base/json/value_tree.h"
#include "visual-cli/dispatch/dispatch.h"
#include "visual-cli/dispatch/private_read.h"
#include "visual-cli/mcp_output/call_tool_result.h"
#include "visual-core/actions/session_action.h"
#include "visual-core/change/shared_submission.h"
#include "visual-core/model/shared_snapshot.h"
#include "visual-core/model/slice.h"
#include "visual-core/model/slot_compaction.h"
#include "visual-core/protocol/wire_record_values.h"
#include "visual-core/protocol/wire_snapshot_values.h"
#include "visual-core/protocol/wire_values.h"

namespace tarnel::server {

namespace {

json::Value tool_step_optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value(nullptr);
}

// The slot a node added by this change holds once the change is in the view. The slice numbers
// its nodes as they were before a compaction (a browser applies the remap after them); the agent
// gets no remap, so it is told the slot its later calls will name.
std::uint32_t tool_step_slot_after(const std::optional<visual::Compaction>& compaction,
                                   std::uint32_t slot) {
  // A slot beyond the table, or one without a new place, is returned unchanged. With old_to_new =
  // {0, none, 1}, slot 2 becomes 1, slot 1 stays 1 and slot 7 stays 7.
  if (!compaction || slot >= compaction->old_to_new.size()) return slot;
  return compaction->old_to_new[slot].value_or(slot);
}

// The slot is a parameter of its own because node.slot still has the numbering from before a
// compaction.
json::Value tool_step_added_node(const visual::SliceNode& node, std::uint32_t slot) {
  json::Object added;
  added.insert("handle", visual::serialize_node_handle_to_value(node.handle));
  added.insert("node_id", json::Value::u64(node.node_id));
  added.insert("slot", json::Value::u64(slot));
  added.insert("title", json::Value(node.title));
  added.insert("type", json::Value(node.node_type));
  added.insert("typed_key", visual::record_cell_to_json_value(node.typed_key));
  return json::Value(std::move(added));
}

}  // namespace

visual::MutationOptions mutation_options_from(SharedOptions options) {
  visual::MutationOptions mutation;
  // Without a stamp from the agent, mutation.expected keeps its default; generation and revision
  // are only ever set as a pair.
  if (options.expected) {
    mutation.expected = visual::RevisionStamp{std::move(options.expected->generation),
                                              std::move(options.expected->revision)};
  }
  mutation.request_id = std::move(options.request_id);
  return mutation;
}

SubmitAnswer mcp_submit_answer(DispatchResult result) {
  if (result) return std::move(*result);
  ApiError& error = result.error();
  if (visual::CoreError* core = std::get_if<visual::CoreError>(&error.error)) {
    return std::move(*core);
  }
  // With CoreError ruled out, the error must hold text; std::get would throw for another
  // alternative, so a new kind of error needs a branch above this line.
  return mcp_internal_error(std::move(std::get<std::string>(error.error)));
}

void mcp_submit_request(const AppState& state, SharedOptions options, visual::Request request,
                        SubmitDone done) {
  visual::SharedRequest shared{std::move(request), mutation_options_from(std::move(options))};
  // The callback owns `done`, so the continuation outlives this function, which may return before
  // the dispatcher answers.
  dispatch_shared_request(state, std::move(shared),
                          [done = std::move(done)](DispatchResult result) {
                            done(mcp_submit_answer(std::move(result)));
                          });
}

ToolOutcome mcp_expect_view_reply(const AppState& state, const DispatchOutcome& outcome) {
  const visual::SliceOutcome* reply = outcome.reply.as<visual::SliceOutcome>();
  // A null here means the reply holds another kind; the check must come before the slice reference
  // below is formed.
  if (reply == nullptr) return mcp_internal_error(std::string(kNotASliceReply));
  const visual::GraphSliceMeta& slice = reply->slice.slice;

  json::Array added;
  added.reserve(slice.nodes.size());
  for (const visual::SliceNode& node : slice.nodes) {
    added.push_back(
        tool_step_added_node(node, tool_step_slot_after(reply->slice.compaction, node.slot)));
  }
  json::Array collapsed;
  collapsed.reserve(slice.tombstones.size());
  // These slots go out in the slice's own numbering; the remap is applied to added nodes only.
  for (std::uint32_t slot : slice.tombstones) collapsed.push_back(json::Value::u64(slot));

  json::Object summary;
  summary.insert("stamp", visual::serialize_optional_revision_stamp_to_value(outcome.stamp));
  summary.insert("request_id", tool_step_optional_text(outcome.request_id));
  summary.insert("kind", json::Value(visual::mutation_kind_name(slice.kind)));
  summary.insert("added", json::Value(std::move(added)));
  summary.insert("collapsed_slots", json::Value(std::move(collapsed)));
  summary.insert("slot_count", json::Value::u64(slice.slot_count));
  summary.insert("tombstone_count", json::Value::u64(slice.tombstone_count));
  // Counts the edges carried by this slice, not the links of the whole view.
  summary.insert("link_count", json::Value::u64(slice.edges.size()));
  summary.insert("bound", visual::serialize_bound_info_to_value(slice.bound));
  summary.insert("link_bound", visual::serialize_bound_info_to_value(slice.link_bound));
  // True tells the agent that slots were renumbered, so slots it remembers from earlier answers
  // may no longer name the same nodes.
  summary.insert("compacted", json::Value(reply->slice.compaction.has_value()));
  // Read last, so the count is that of the moment the answer is written.
  summary.insert("connected_viewers", json::Value::u64(state.updates.receiver_count()));
  return mcp_text_result(json::Value(std::move(summary)));
}

ToolOutcome mcp_view_change_outcome(const AppState& state, SubmitAnswer answer) {
  if (McpError* error = std::get_if<McpError>(&answer)) return std::move(*error);
  if (visual::CoreError* refusal = std::get_if<visual::CoreError>(&answer)) {
    return mcp_error_result(*refusal);
  }
  return mcp_expect_view_reply(state, std::get<DispatchOutcome>(answer));
}

void mcp_mutate_view(const AppState& state, SharedOptions options, visual::Request request,
                     ToolDone done) {
  // `state` is captured by value because the callback can run after the caller's reference has
  // ended. The viewer count is read through that copy, so copies of AppState have to share one
  // updates channel.
  mcp_submit_request(state, std::move(options), std::move(request),
                     [state, done = std::move(done)](SubmitAnswer answer) {
                       done(mcp_view_change_outcome(state, std::move(answer)));
                     });
}

ToolOutcome mcp_settings_outcome(SubmitAnswer answer) {
  if (McpError* error = std::get_if<McpError>(&answer)) return std::move(*error);
  if (visual::CoreError* refusal = std::get_if<visual::CoreError>(&answer)) {
    return mcp_error_result(*refusal);
  }
  // `answer` is owned by this function, so the snapshot pointer, taken from its reply or from its
  // publication, stays valid until the state is serialized below.
  const DispatchOutcome& outcome = std::get<DispatchOutcome>(answer);
  const visual::SharedSnapshotMeta* snapshot = outcome.reply.as<visual::SharedSnapshotMeta>();
  // The kind is checked before the publication is looked at, so a wrong reply is an error even if
  // something was published. For a reply at revision "7" with a publication at "8" the agent is
  // shown "8"; without a publication it is shown "7".
  if (snapshot == nullptr) return mcp_internal_error(std::string(kNotASettingsReply));
  // The action's own snapshot was taken before the change was completed and still carries the
  // revisions it started from; the committed publication holds the state after the change.
  if (outcome.publication) snapshot = &outcome.publication->meta;
  json::Object settings;
  settings.insert("request_id", tool_step_optional_text(outcome.request_id));
  settings.insert("state", visual::serialize_shared_snapshot_meta_to_value(*snapshot));
  return mcp_text_result(json::Value(std::move(settings)));
}

void mcp_apply_settings(const AppState& state, SharedOptions options, visual::Request request,
                        ToolDone done) {
  // Unlike the view path, this callback captures no state: the settings answer is built from the
  // submission's answer alone.
  mcp_submit_request(state, std::move(options), std::move(request),
                     [done = std::move(done)](SubmitAnswer answer) {
                       done(mcp_settings_outcome(std::move(answer)));
                     });
}

McpError mcp_read_task_failed(const TaskFailure& failure) {
  return mcp_internal_error(fmt::format("request task failed: {}", failure.message));
}

ReadAnswer mcp_read_answer(PrivateReadResult<SessionReply> result) {
  // Two results are nested here: the outer one fails when the task failed, the inner one when the
  // session refused. The outer must be tested first, since reading the inner result of a failed
  // task is undefined.
  if (!result) return mcp_read_task_failed(result.error());
  if (!*result) return std::move(*result).error();
  return std::move(**result);
}

void mcp_read_request(const AppState& state, visual::Request request, ReadDone done) {
  // The empty braces give the request default options, so it carries no stamp or request id of the
  // agent.
  dispatch_private_read<SessionReply>(
      state, "private read", private_request_read(visual::SharedRequest{std::move(request), {}}),
      [done = std::move(done)](PrivateReadResult<SessionReply> result) {
        done(mcp_read_answer(std::move(result)));
      });
}

std::expected<ValidatedScope, visual::CoreError> validate_output_scope(
    const OutputCaptureArgs& capture) {
  const auto refuse = [](std::string_view text) {
    return std::unexpected(visual::CoreError::request(std::string(text)));
  };
  // Only presence is tested in this function; whether the stamps are still current is not
  // compared. The three presence checks also guard the dereferences that follow, so they must stay
  // ahead of them.
  if (!capture.scope) return refuse(kScopeRequired);
  if (!capture.expected) return refuse(kScopeNeedsExpected);
  if (!capture.subset_revision) return refuse(kScopeNeedsSubsetRevision);
  // One empty text among the three is enough to refuse: generation "g1", revision "4" and
  // subset_revision "" pass the checks above and end here with kScopeStampsEmpty.
  if (capture.expected->generation.empty() || capture.expected->revision.empty() ||
      capture.subset_revision->empty()) {
    return refuse(kScopeStampsEmpty);
  }
  return ValidatedScope{capture.expected->generation, capture.expected->revision,
                        *capture.subset_revision, *capture.scope};
}

}  // namespace tarnel::server
