#pragma once
// The steps through which the agent's tools reach the shared session. A tool never touches the
// session itself: it builds one `Request` and hands it to a step, so a change made by an agent
// takes exactly the road of a change made in a browser (dispatch.h: request-id check, preparation
// against "expected" on the blocking pool, commit and ordered broadcast to every browser).
//
//   mcp_submit_request     one request with its shared options through the dispatcher; the raw
//                          answer once the dispatcher has published
//   mcp_mutate_view        a view change answered with the view-change summary
//   mcp_apply_settings     a settings change answered with the shared state after it
//   mcp_read_request       a read-only request answered privately on the private-read road
//                          (private_read.h): no revision check, no request id, nothing published
//   validate_output_scope  the capture arguments of an explicitly scoped output
//
// Refusals of the session (a stale "expected" included) are tool results with "isError" true;
// only a failed background task and a reply of the wrong kind are the JSON-RPC error -32603.
//
// The asynchronous steps never block their caller: `done` is called exactly once, on a pool
// thread.
// Requests and options are moved along, never copied.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "visual-cli/dispatch/dispatch_outcome.h"
#include "visual-cli/dispatch/private_read.h"
#include "visual-cli/dispatch/publication.h"
#include "visual-cli/mcp/output_capture_args.h"
#include "visual-cli/mcp/output_scope_arg.h"
#include "visual-cli/mcp/shared_options.h"
#include "visual-cli/mcp/tool_catalogue.h"
#include "visual-cli/mcp/tool_error.h"
#include "visual-cli/server/app_state.h"
#include "visual-cli/server/blocking_pool.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/mutation_options.h"
#include "visual-core/model/request.h"

namespace tarnel::server {

inline constexpr std::string_view kNotASliceReply =
    "a view-mutating request answered with something other than a slice";
inline constexpr std::string_view kNotASettingsReply = "settings returned an unexpected response";
inline constexpr std::string_view kScopeRequired = "captured output requires an explicit scope";
inline constexpr std::string_view kScopeNeedsExpected =
    "explicit output scope requires expected from view_state";
inline constexpr std::string_view kScopeNeedsSubsetRevision =
    "explicit output scope requires subset_revision from view_state";
inline constexpr std::string_view kScopeStampsEmpty = "captured output stamps must not be empty";

// What a submission ends with: the dispatcher's outcome (the session's reply with the stamp and
// request id), the session's refusal, or the internal error of a failed task.
using SubmitAnswer = std::variant<DispatchOutcome, visual::CoreError, McpError>;
using SubmitDone = std::function<void(SubmitAnswer)>;

// What a private read ends with: the session's reply, its refusal, or the internal error
// "request task failed: {}".
using ReadAnswer = std::variant<SessionReply, visual::CoreError, McpError>;
using ReadDone = std::function<void(ReadAnswer)>;

// The options of a view change as the session takes them.
[[nodiscard]] visual::MutationOptions mutation_options_from(SharedOptions options);

// The dispatcher's result sorted: an outcome and a core error pass through; an internal failure
// (a failed task, a poisoned lock) becomes -32603 with its text, no data.
[[nodiscard]] SubmitAnswer mcp_submit_answer(DispatchResult result);

void mcp_submit_request(const AppState& state, SharedOptions options, visual::Request request,
                        SubmitDone done);

// The view-change summary of a slice reply: {"added","bound","collapsed_slots","compacted",
// "connected_viewers","kind","link_bound","link_count","request_id","slot_count","stamp",
// "tombstone_count"}, "connected_viewers" read from `state`'s broadcast channel under its lock
// now. Another reply kind is -32603 "a view-mutating request answered with something other than
// a slice".
[[nodiscard]] ToolOutcome mcp_expect_view_reply(const AppState& state,
                                                const DispatchOutcome& outcome);

// A submission's answer as a view change: the summary, an error result, or the internal error.
[[nodiscard]] ToolOutcome mcp_view_change_outcome(const AppState& state, SubmitAnswer answer);

void mcp_mutate_view(const AppState& state, SharedOptions options, visual::Request request,
                     ToolDone done);

// A submission's answer as a settings change: {"request_id","state"} for a settings reply (the
// state as the committed publication shows it), an error result, or the internal error ("settings
// returned an unexpected response" for another reply kind).
[[nodiscard]] ToolOutcome mcp_settings_outcome(SubmitAnswer answer);

void mcp_apply_settings(const AppState& state, SharedOptions options, visual::Request request,
                        ToolDone done);

// A failed or cancelled read task: -32603 "request task failed: {the runtime's report}".
[[nodiscard]] McpError mcp_read_task_failed(const TaskFailure& failure);

// The private-read task's result sorted: the session's answer passes through; a failed or
// cancelled task is `mcp_read_task_failed`.
[[nodiscard]] ReadAnswer mcp_read_answer(PrivateReadResult<SessionReply> result);

void mcp_read_request(const AppState& state, visual::Request request, ReadDone done);

// The capture arguments of an explicitly scoped output, each text copied.
struct ValidatedScope {
  std::string expected_generation;
  std::string expected_revision;
  std::string subset_revision;
  OutputScopeArg scope = OutputScopeArg::Visible;

  friend bool operator==(const ValidatedScope&, const ValidatedScope&) = default;
};

// The first failing check, in this order: no "scope", no "expected", no "subset_revision", an
// empty stamp text; each a request error.
[[nodiscard]] std::expected<ValidatedScope, visual::CoreError> validate_output_scope(
    const OutputCaptureArgs& capture);

}  // namespace tarnel::server
