/*
 * Checks the steps a tool call goes through between the agent's arguments and its answer. The
 * first tests feed hand-made dispatcher and task results straight into the converting functions,
 * which sort them into tool results, core errors or JSON-RPC errors. The later ones run mutate,
 * settings and read requests against a real small session, where a callback delivers the answer
 * and wait_for blocks on it. They compare the session's stamp before and after, and use a
 * broadcast receiver to see whether a change was published.
 */
#include "visual-cli/mcp/tool_steps.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/value_tree.h"
#include "engine/base/json/writer.h"
#include "tests/visual-cli/server/fixture_graphs.h"
#include "visual-cli/broadcast/broadcast_channel.h"
#include "visual-cli/mcp_output/call_tool_result.h"
#include "visual-cli/server/app_state.h"
#include "visual-cli/server/blocking_pool.h"
#include "visual-core/actions/session_action.h"
#include "visual-core/change/shared_submission.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/record_cell.h"
#include "visual-core/model/request.h"
#include "visual-core/model/search_record.h"
#include "visual-core/model/shared_snapshot.h"
#include "visual-core/model/slice.h"
#include "visual-core/model/slot_compaction.h"
#include "visual-core/protocol/wire_record_values.h"
#include "visual-core/session/session.h"

namespace tarnel::server {
namespace tool_steps_test {

// Builds a new session on each call, so the stamps and subscriptions of one test do not reach
// another.
AppState small_state() { return app_state_new(fixture_graphs::small_session(), "small.trn"); }

// A dispatcher outcome whose reply is `reply`.
DispatchOutcome outcome_of(visual::ActionOutcome::Value reply,
                           std::optional<std::string> request_id = std::nullopt) {
  // The publication member stays unset here, so a settings answer built from this outcome falls
  // back on the reply's own snapshot. A test that needs the committed state fills it in
  // afterwards.
  DispatchOutcome outcome;
  outcome.stamp = visual::RevisionStamp{"gen", "7"};
  outcome.reply = visual::ActionOutcome{std::move(reply)};
  outcome.published = true;
  outcome.request_id = std::move(request_id);
  return outcome;
}

// A slice reply that added one node and collapsed slots 4 and 6.
visual::SliceOutcome hand_made_slice(bool compacted) {
  visual::SliceOutcome reply;
  // The values differ from one another where they can, so a summary that mixed up two fields would
  // not match: slot 9 against node id 3, and one added node against two edges.
  visual::GraphSliceMeta& slice = reply.slice.slice;
  slice.kind = visual::MutationKind::Expand;
  visual::SliceNode node;
  node.handle = visual::NodeHandle{"gen", 3};
  // A missing key still shows up in the summary, as {"state":"missing"}.
  node.typed_key = visual::RecordCell::missing();
  node.slot = 9;
  node.node_id = 3;
  node.node_type = "Person";
  node.title = "Dora";
  slice.nodes.push_back(node);
  slice.tombstones = {4, 6};
  // Two default edges will do, because the summary gives only their number, as link_count.
  slice.edges.resize(2);
  slice.slot_count = 10;
  slice.tombstone_count = 2;
  // The order is returned, total, truncated: 1 of 3 nodes came back, so the bound is truncated,
  // while the links below are complete with 2 of 2.
  slice.bound = visual::BoundInfo{1, 3, true};
  slice.link_bound = visual::BoundInfo{2, 2, false};
  // The presence of a compaction is what sets compacted to true; an empty one is enough.
  if (compacted) reply.slice.compaction = visual::Compaction{};
  return reply;
}

// Gives a fixed text in brackets instead of failing when the outcome is an McpError or not a
// single text block. That text is not JSON, so parsed() then reports it, and a plain comparison
// prints it.
std::string text_of(const ToolOutcome& outcome) {
  const auto* result = std::get_if<CallToolResult>(&outcome);
  if (result == nullptr || result->content.size() != 1) return "(not one text result)";
  const auto* text = std::get_if<TextContent>(&result->content[0]);
  return text == nullptr ? "(not text)" : text->text;
}

// False also for an McpError, since that is no tool result at all. A false answer therefore does
// not prove success, and the tests go on to check the text as well.
bool is_error_result(const ToolOutcome& outcome) {
  const auto* result = std::get_if<CallToolResult>(&outcome);
  return result != nullptr && result->is_error == true;
}

// Records a failure for text that is not JSON but does not stop the test; it then returns a
// default value. Tests that go on to read members can first assert is_object() to stop with the
// text shown.
json::Value parsed(const ToolOutcome& outcome) {
  auto value = json::parse_value(text_of(outcome));
  EXPECT_TRUE(value.has_value()) << text_of(outcome);
  return value ? *value : json::Value();
}

// Keeps the order in which the object yields its keys, so a comparison checks the order as well as
// the names. A value that is no object gives an empty list.
std::vector<std::string> keys_of(const json::Value& value) {
  std::vector<std::string> keys;
  if (!value.is_object()) return keys;
  for (const auto& [key, member] : value.as_object()) keys.push_back(key);
  return keys;
}

// Runs an asynchronous step and waits for its one answer.
template <class Answer, class Start>
Answer wait_for(Start start) {
  // The step must call its callback exactly once: without a call get() blocks for good, and a
  // second set_value would throw. As this function returns only after the answer has come, the
  // callers' lambdas can capture locals by reference.
  std::promise<Answer> promise;
  auto future = promise.get_future();
  start([&promise](Answer answer) { promise.set_value(std::move(answer)); });
  return future.get();
}

// The request most tests use to change the view: sent through the mutating path it adds nodes of
// one type and answers with a slice.
visual::Request browse(std::string node_type) {
  return visual::Request{visual::BrowseTypeRequest{std::move(node_type), std::nullopt}};
}

// The optional parts follow the order in which they are checked: scope, expected, subset revision.
// Leaving one out gives the case where the agent did not send it.
OutputCaptureArgs capture(std::optional<OutputScopeArg> scope,
                          std::optional<ExpectedArg> expected = std::nullopt,
                          std::optional<std::string> subset_revision = std::nullopt) {
  OutputCaptureArgs args;
  args.scope = scope;
  args.expected = std::move(expected);
  args.subset_revision = std::move(subset_revision);
  return args;
}

// Ties a request to the given stamp, so it is refused once the session has moved on. The second
// member, the request id, is left out.
SharedOptions expecting(const visual::RevisionStamp& stamp) {
  return SharedOptions{ExpectedArg{stamp.generation, stamp.revision}, std::nullopt};
}

}  // namespace tool_steps_test

using namespace tool_steps_test;

TEST(McpExpectViewReply, WritesTheSummaryOfASlice) {
  AppState state = small_state();
  // Compared as one whole text, so a new, renamed or missing key fails here. The tombstones 4 and
  // 6 appear as collapsed_slots, and connected_viewers is 0 because nobody has subscribed to this
  // state.
  const ToolOutcome outcome =
      mcp_expect_view_reply(state, outcome_of(hand_made_slice(false), "r1"));
  EXPECT_FALSE(is_error_result(outcome));
  EXPECT_EQ(text_of(outcome),
            R"({"added":[{"handle":{"generation":"gen","node_id":3},"node_id":3,"slot":9,)"
            R"("title":"Dora","type":"Person","typed_key":{"state":"missing"}}],)"
            R"("bound":{"returned":1,"total":3,"truncated":true},"collapsed_slots":[4,6],)"
            R"("compacted":false,"connected_viewers":0,"kind":"expand",)"
            R"("link_bound":{"returned":2,"total":2,"truncated":false},"link_count":2,)"
            R"("request_id":"r1","slot_count":10,"stamp":{"generation":"gen","revision":"7"},)"
            R"("tombstone_count":2})");
}

TEST(McpExpectViewReply, ReportsCompactionAbsentIdsAndTheViewersSubscribedNow) {
  AppState state = small_state();
  DispatchOutcome outcome = outcome_of(hand_made_slice(true));
  // With neither a stamp nor a request id, both keys must stay in the summary with null values, so
  // an agent finds the same twelve keys each time.
  outcome.stamp.reset();
  // Both receivers stay in scope across the call below, which is why the summary counts two
  // viewers.
  const BroadcastReceiver first = state.updates.subscribe();
  const BroadcastReceiver second = state.updates.subscribe();
  const json::Value summary = parsed(mcp_expect_view_reply(state, outcome));
  EXPECT_EQ(keys_of(summary),
            (std::vector<std::string>{"added", "bound", "collapsed_slots", "compacted",
                                      "connected_viewers", "kind", "link_bound", "link_count",
                                      "request_id", "slot_count", "stamp", "tombstone_count"}));
  EXPECT_EQ(json::to_json_text(*summary.as_object().find("compacted")), "true");
  EXPECT_EQ(json::to_json_text(*summary.as_object().find("connected_viewers")), "2");
  EXPECT_EQ(json::to_json_text(*summary.as_object().find("request_id")), "null");
  EXPECT_EQ(json::to_json_text(*summary.as_object().find("stamp")), "null");
}

TEST(McpExpectViewReply, RefusesEveryReplyThatIsNotASlice) {
  AppState state = small_state();
  // Each reply is a valid answer to some other kind of request, so the refusal rests on the
  // reply's type and not on bad content.
  struct Case {
    const char* name;
    visual::ActionOutcome::Value reply;
  };
  const std::vector<Case> cases = {
      {"settings", visual::SharedSnapshotMeta{}},
      {"search hits", visual::SearchResponse{}},
      {"query table", visual::QueryTable{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A wrong reply type is answered as a JSON-RPC error, not as an error result, because the
    // agent's arguments did not cause it.
    const ToolOutcome outcome = mcp_expect_view_reply(state, outcome_of(c.reply));
    EXPECT_EQ(
        std::get<McpError>(outcome),
        (McpError{-32603, "a view-mutating request answered with something other than a slice"}));
  }
}

TEST(McpViewChangeOutcome, RefusalsAreErrorResultsAndFailuresPassThrough) {
  AppState state = small_state();
  // A request error keeps its plain text, for the agent to read as it stands.
  const ToolOutcome refused =
      mcp_view_change_outcome(state, visual::CoreError::request("slot 99 is not in this view"));
  EXPECT_TRUE(is_error_result(refused));
  EXPECT_EQ(text_of(refused), "slot 99 is not in this view");

  // A conflict becomes its whole record in JSON instead, so the agent can take the current stamp
  // from actual, here revision 2, and compare it with the revision 1 it sent.
  const ToolOutcome conflict =
      mcp_view_change_outcome(state, visual::CoreError::conflict(visual::RevisionConflict{
                                         "revision-conflict", {"g", "1"}, {"g", "2"}, "stale"}));
  EXPECT_TRUE(is_error_result(conflict));
  EXPECT_EQ(text_of(conflict),
            R"({"actual":{"generation":"g","revision":"2"},"code":"revision-conflict",)"
            R"("expected":{"generation":"g","revision":"1"},"message":"stale"})");

  // An McpError made by an earlier step goes through with the same code and message, without being
  // wrapped a second time.
  const ToolOutcome failed =
      mcp_view_change_outcome(state, McpError{-32603, "blocking task `x` failed: boom"});
  EXPECT_EQ(std::get<McpError>(failed), (McpError{-32603, "blocking task `x` failed: boom"}));
}

TEST(McpSubmitAnswer, SortsTheDispatchersResult) {
  // The two kinds of ApiError part ways here: an internal one turns into a JSON-RPC error at once,
  // while a core one stays a CoreError, which a later step can write as an error result.
  const SubmitAnswer internal =
      mcp_submit_answer(std::unexpected(ApiError::internal("shared publication lock is poisoned")));
  EXPECT_EQ(std::get<McpError>(internal),
            (McpError{-32603, "shared publication lock is poisoned"}));

  const SubmitAnswer refused =
      mcp_submit_answer(std::unexpected(ApiError::core(visual::CoreError::request("no"))));
  EXPECT_EQ(visual::core_error_display(std::get<visual::CoreError>(refused)), "no");

  // Index 0 is the DispatchOutcome. It passes on with its request id, which the later steps need
  // for their answer.
  const SubmitAnswer passed = mcp_submit_answer(outcome_of(hand_made_slice(false), "id"));
  ASSERT_EQ(passed.index(), 0u);
  EXPECT_EQ(std::get<DispatchOutcome>(passed).request_id, std::optional<std::string>("id"));
}

TEST(McpSettingsOutcome, AnswersTheSharedStateOfASettingsReplyOnly) {
  visual::SharedSnapshotMeta snapshot;
  snapshot.stamp = visual::RevisionStamp{"gen", "4"};
  // No publication is set in this outcome, so the state comes from the snapshot itself, with
  // revision 4.
  const ToolOutcome answered = mcp_settings_outcome(outcome_of(snapshot, "set-1"));
  EXPECT_FALSE(is_error_result(answered));
  const json::Value settings = parsed(answered);
  EXPECT_EQ(keys_of(settings), (std::vector<std::string>{"request_id", "state"}));
  EXPECT_EQ(json::to_json_text(*settings.as_object().find("request_id")), R"("set-1")");
  EXPECT_EQ(json::to_json_text(*settings.as_object().find("state")->as_object().find("stamp")),
            R"({"generation":"gen","revision":"4"})");

  // A published change answers the state the publication committed, not the action's own
  // snapshot from before the counters moved.
  DispatchOutcome published = outcome_of(snapshot);
  // Now both stamps are there, 4 in the reply and 5 in the publication, and the answer must show
  // 5. An agent that got 4 would send an outdated expected stamp with its next change.
  published.publication.emplace();
  published.publication->meta.stamp = visual::RevisionStamp{"gen", "5"};
  const json::Value committed = parsed(mcp_settings_outcome(std::move(published)));
  EXPECT_EQ(json::to_json_text(*committed.as_object().find("state")->as_object().find("stamp")),
            R"({"generation":"gen","revision":"5"})");

  // The remaining inputs each take their own way out: a slice is the wrong reply type, a core
  // error becomes an error result, and an McpError is passed on unchanged.
  EXPECT_EQ(std::get<McpError>(mcp_settings_outcome(outcome_of(hand_made_slice(false)))),
            (McpError{-32603, "settings returned an unexpected response"}));
  EXPECT_TRUE(is_error_result(mcp_settings_outcome(visual::CoreError::request("refused"))));
  EXPECT_EQ(std::get<McpError>(mcp_settings_outcome(McpError{-32603, "task"})),
            (McpError{-32603, "task"}));
}

// A read can fail on two levels. The outer TaskResult tells whether the task ran to its end, and
// the inner ReadResult whether the session accepted the request.
TEST(McpReadAnswer, AFailedTaskIsAnInternalErrorNamingTheFailure) {
  using ReadResult = std::expected<SessionReply, visual::CoreError>;
  const ReadAnswer failed =
      mcp_read_answer(TaskResult<ReadResult>(std::unexpected(task_failed("private read", "boom"))));
  // The message is built in layers: the task error names the task and the cause, and the step puts
  // "request task failed: " before it.
  EXPECT_EQ(std::get<McpError>(failed),
            (McpError{-32603, "request task failed: blocking task `private read` failed: boom"}));
  const ReadAnswer cancelled =
      mcp_read_answer(TaskResult<ReadResult>(std::unexpected(task_cancelled("private read"))));
  EXPECT_EQ(std::get<McpError>(cancelled),
            (McpError{-32603, "request task failed: blocking task `private read` was cancelled"}));
  // The explicit ReadResult puts the refusal on the inner level, as the result of a task that
  // finished. It therefore stays a CoreError and gets no task prefix.
  const ReadAnswer refused = mcp_read_answer(
      TaskResult<ReadResult>(ReadResult(std::unexpected(visual::CoreError::request("no")))));
  EXPECT_EQ(visual::core_error_display(std::get<visual::CoreError>(refused)), "no");
}

TEST(ValidateOutputScope, ChecksTheCaptureArgumentsInOrder) {
  const ExpectedArg stamp{"gen", "3"};
  struct Case {
    const char* name;
    OutputCaptureArgs capture;
    std::string refusal;
  };
  // Several cases break more than one rule to fix the order of the checks: scope first, then
  // expected, then subset_revision, and empty strings last. With scope and expected both absent,
  // for example, the answer names the scope.
  const std::vector<Case> cases = {
      {"nothing", capture(std::nullopt), "captured output requires an explicit scope"},
      {"no scope but the rest", capture(std::nullopt, stamp, "2"),
       "captured output requires an explicit scope"},
      {"no expected", capture(OutputScopeArg::Visible, std::nullopt, "2"),
       "explicit output scope requires expected from view_state"},
      {"no expected, no subset revision", capture(OutputScopeArg::Visible),
       "explicit output scope requires expected from view_state"},
      {"no subset revision", capture(OutputScopeArg::Visible, stamp),
       "explicit output scope requires subset_revision from view_state"},
      {"empty revision", capture(OutputScopeArg::LoadedInduced, ExpectedArg{"gen", ""}, "2"),
       "captured output stamps must not be empty"},
      {"empty generation", capture(OutputScopeArg::LoadedInduced, ExpectedArg{"", "3"}, "2"),
       "captured output stamps must not be empty"},
      {"empty subset revision", capture(OutputScopeArg::LoadedInduced, stamp, ""),
       "captured output stamps must not be empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto validated = validate_output_scope(c.capture);
    ASSERT_FALSE(validated.has_value());
    EXPECT_EQ(visual::core_error_display(validated.error()), c.refusal);
  }
  // A complete capture is flattened: generation and revision out of expected, then the subset
  // revision, then the scope.
  auto validated = validate_output_scope(capture(OutputScopeArg::LoadedInduced, stamp, "2"));
  ASSERT_TRUE(validated.has_value());
  EXPECT_EQ(*validated, (ValidatedScope{"gen", "3", "2", OutputScopeArg::LoadedInduced}));
}

TEST(McpMutateView, CommitsAgainstExpectedAndRefusesTheSameStampAgain) {
  AppState state = small_state();
  // Subscribed before the change, so it receives the broadcast and is also the one viewer counted
  // in the summary.
  BroadcastReceiver watcher = state.updates.subscribe();
  // Kept for both calls: it is the current stamp for the first one and an outdated one for the
  // second.
  const visual::RevisionStamp before = *visual::session_current_stamp(*state.session);
  const ToolOutcome first = wait_for<ToolOutcome>([&](ToolDone done) {
    mcp_mutate_view(state, expecting(before), browse("Person"), std::move(done));
  });
  const json::Value summary = parsed(first);
  ASSERT_TRUE(summary.is_object()) << text_of(first);
  EXPECT_EQ(summary.as_object().find("kind")->as_string(), "query");
  // The small graph holds five people, Ada to Emil, and the view had none of them yet.
  EXPECT_EQ(summary.as_object().find("added")->as_array().size(), 5u);
  const visual::RevisionStamp after = *visual::session_current_stamp(*state.session);
  EXPECT_NE(after, before);
  // The change was broadcast before the agent was answered.
  EXPECT_EQ(watcher.try_recv().kind, BroadcastEvent::Kind::Item);
  EXPECT_EQ(json::to_json_text(*summary.as_object().find("connected_viewers")), "1");
  EXPECT_EQ(json::to_json_text(*summary.as_object().find("stamp")),
            json::to_json_text(visual::serialize_revision_stamp_to_value(after)));

  // Asks for another type, which the view has not loaded, so the old stamp is the reason for the
  // refusal and not a repeated request.
  const ToolOutcome again = wait_for<ToolOutcome>([&](ToolDone done) {
    mcp_mutate_view(state, expecting(before), browse("City"), std::move(done));
  });
  EXPECT_TRUE(is_error_result(again));
  const json::Value conflict = parsed(again);
  ASSERT_TRUE(conflict.is_object()) << text_of(again);
  EXPECT_EQ(conflict.as_object().find("code")->as_string(), "revision-conflict");
  EXPECT_EQ(*visual::session_current_stamp(*state.session), after);
  // The one item of the first call was taken out above, so an empty channel shows that the refused
  // call sent nothing.
  EXPECT_EQ(watcher.try_recv().kind, BroadcastEvent::Kind::Empty);
}

// Tests both sides of the limit: 129 bytes are refused and 128 accepted.
TEST(McpMutateView, RefusesALongRequestIdAndEchoesOneOf128Bytes) {
  AppState state = small_state();
  const visual::RevisionStamp before = *visual::session_current_stamp(*state.session);
  const ToolOutcome long_id = wait_for<ToolOutcome>([&](ToolDone done) {
    mcp_mutate_view(state, SharedOptions{std::nullopt, std::string(129, 'x')}, browse("Person"),
                    std::move(done));
  });
  EXPECT_TRUE(is_error_result(long_id));
  EXPECT_EQ(text_of(long_id), "request_id exceeds 128 bytes");
  // The unchanged stamp shows that the id is checked before the request can change the view.
  EXPECT_EQ(*visual::session_current_stamp(*state.session), before);

  const ToolOutcome echoed = wait_for<ToolOutcome>([&](ToolDone done) {
    mcp_mutate_view(state, SharedOptions{std::nullopt, std::string(128, 'x')}, browse("Person"),
                    std::move(done));
  });
  // The id comes back at its full length, not shortened, so the agent can match the answer to its
  // call.
  EXPECT_EQ(parsed(echoed).as_object().find("request_id")->as_string(), std::string(128, 'x'));
}

TEST(McpMutateView, AReadOnlyRequestIsNotASlice) {
  AppState state = small_state();
  // A search is a valid request that the session can answer, but its reply is a list of hits, so
  // the step fails only when it looks for a slice.
  visual::SearchRequest search;
  search.query = "a";
  const ToolOutcome outcome = wait_for<ToolOutcome>([&](ToolDone done) {
    mcp_mutate_view(state, SharedOptions{}, visual::Request{search}, std::move(done));
  });
  EXPECT_EQ(
      std::get<McpError>(outcome),
      (McpError{-32603, "a view-mutating request answered with something other than a slice"}));
}

TEST(McpApplySettings, AnswersTheStateAfterTheChange) {
  AppState state = small_state();
  const ToolOutcome outcome = wait_for<ToolOutcome>([&](ToolDone done) {
    // There is no expected stamp, so the change applies to whatever revision is current; "cap" is
    // the request id to be echoed.
    mcp_apply_settings(state, SharedOptions{std::nullopt, std::string("cap")},
                       visual::Request{visual::CaptionRequest{std::string("name")}},
                       std::move(done));
  });
  const json::Value settings = parsed(outcome);
  ASSERT_TRUE(settings.is_object()) << text_of(outcome);
  EXPECT_EQ(settings.as_object().find("request_id")->as_string(), "cap");
  const json::Value* shared = settings.as_object().find("state");
  ASSERT_NE(shared, nullptr);
  // Nothing else changes this session, so its current stamp is the one the answer must carry. A
  // snapshot from before the change would show an older one.
  EXPECT_EQ(json::to_json_text(*shared->as_object().find("stamp")),
            json::to_json_text(visual::serialize_revision_stamp_to_value(
                *visual::session_current_stamp(*state.session))));

  // The reverse mix-up: browsing answers with a slice, which the settings step does not accept as
  // its reply.
  const ToolOutcome slice = wait_for<ToolOutcome>([&](ToolDone done) {
    mcp_apply_settings(state, SharedOptions{}, browse("City"), std::move(done));
  });
  EXPECT_EQ(std::get<McpError>(slice),
            (McpError{-32603, "settings returned an unexpected response"}));
}

TEST(McpReadRequest, AnswersPrivatelyAndPublishesNothing) {
  AppState state = small_state();
  BroadcastReceiver watcher = state.updates.subscribe();
  const visual::RevisionStamp before = *visual::session_current_stamp(*state.session);
  visual::SearchRequest search;
  search.query = "a";
  // Limits the hits to people. Without it, Lima and Acme would also be names with an "a", and the
  // count below would not be three.
  search.node_type = "Person";
  const ReadAnswer hits = wait_for<ReadAnswer>(
      [&](ReadDone done) { mcp_read_request(state, visual::Request{search}, std::move(done)); });
  ASSERT_EQ(hits.index(), 0u);
  // as() gives null when the reply is of another type, hence the check before the hits are read.
  const auto* response = std::get<SessionReply>(hits).as<visual::SearchResponse>();
  ASSERT_NE(response, nullptr);
  // Ada, Brian, Dora: the names holding an "a" in any case.
  EXPECT_EQ(response->hits.size(), 3u);
  // Same stamp and an empty channel: the read neither moved the session on nor told any viewer
  // about it.
  EXPECT_EQ(*visual::session_current_stamp(*state.session), before);
  EXPECT_EQ(watcher.try_recv().kind, BroadcastEvent::Kind::Empty);

  // A request that would change the view is turned away as a core error, so the private path
  // cannot get round the stamp check and the broadcast.
  const ReadAnswer refused = wait_for<ReadAnswer>(
      [&](ReadDone done) { mcp_read_request(state, browse("Person"), std::move(done)); });
  EXPECT_EQ(visual::core_error_display(std::get<visual::CoreError>(refused)),
            "private reads do not enter the shared mutation path");
  EXPECT_EQ(*visual::session_current_stamp(*state.session), before);
}

}  // namespace tarnel::server
