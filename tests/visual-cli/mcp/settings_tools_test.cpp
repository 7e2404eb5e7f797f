/*
 * Runs the tools that change a shared view (focus, highlight, caption, layout, subset, appearance
 * and calculations) against a small graph server and checks their JSON answers. Most tests load
 * the people first, call a tool, and compare the stamp in its answer with the server's current
 * one. Refusals go through helpers that also require the stamp to stay put. Where a full run
 * cannot reach a case, such as a wrong reply kind or a peer's change in mid-operation, the steps
 * of a tool are called one by one with prepared input.
 */
#include "visual-cli/mcp/settings_tools.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/value_tree.h"
#include "engine/base/json/writer.h"
#include "tests/visual-cli/mcp/tool_runner.h"
#include "visual-cli/broadcast/broadcast_channel.h"
#include "visual-core/model/search_record.h"
#include "visual-core/model/server_layout.h"
#include "visual-core/model/shared_snapshot.h"
#include "visual-core/model/view_state.h"
#include "visual-core/protocol/wire_record_values.h"

namespace tarnel::server {
namespace settings_tools_test {

using namespace tool_runner;

// Keys come in the order in which the object yields them, so a comparison with a list pins the
// order as well as the set of names.
std::vector<std::string> answer_keys(const json::Value& value) {
  std::vector<std::string> keys;
  for (const auto& [key, member_value] : value.as_object()) keys.push_back(key);
  return keys;
}

// The stamp is written as JSON text because `member` also yields text, which lets the two be
// compared directly.
std::string current_stamp_text(const McpToolServer& server) {
  return json::to_json_text(visual::serialize_revision_stamp_to_value(stamp_of(server)));
}

// The shared state of a settings answer, after checking that its stamp is the view's own now.
json::Value settings_state(const std::shared_ptr<const McpToolServer>& server,
                           const ToolOutcome& outcome) {
  const json::Value answer = answer_of(outcome);
  EXPECT_EQ(answer_keys(answer), (std::vector<std::string>{"request_id", "state"}));
  const json::Value* state = answer.as_object().find("state");
  // The empty object lets the caller carry on without a null pointer. The missing key has already
  // been recorded as a failure by the key check above.
  if (state == nullptr) return json::Value(json::Object{});
  EXPECT_EQ(member(*state, "stamp"), current_stamp_text(*server));
  // A second look through `view_state` shows that the reported stamp is the one other readers of
  // the view see.
  EXPECT_EQ(member(answer_of(run_tool(server, "view_state")), "stamp"), member(*state, "stamp"));
  return *state;
}

// People 0-4 loaded (slots 3-7 in title order Ada..Emil); the slot of each by title.
std::vector<std::uint32_t> load_people(const std::shared_ptr<const McpToolServer>& server) {
  const json::Value people =
      answer_of(run_tool(server, "browse_type", R"({"node_type":"Person"})"));
  // The three node types hold slots 0 to 2. The result is therefore 3 to 7, and one past its last
  // entry, 8, is the number of slots in the view.
  std::vector<std::uint32_t> slots;
  for (const char* title : {"Ada", "Brian", "Chen", "Dora", "Emil"}) {
    slots.push_back(added_slot(people, title));
  }
  return slots;
}

// A refusal: an error result with `text`, and the view keeps its stamp.
void expect_refused(const std::shared_ptr<const McpToolServer>& server, std::string_view tool,
                    const std::string& arguments, const std::string& text) {
  SCOPED_TRACE(fmt::format("{} {}", tool, arguments));
  // Taken before the call so that a tool which refuses but still moves the revision is caught.
  const visual::RevisionStamp before = stamp_of(*server);
  const ToolOutcome outcome = run_tool(server, tool, arguments);
  EXPECT_TRUE(tool_is_error(outcome));
  EXPECT_EQ(tool_text(outcome), text);
  EXPECT_EQ(stamp_of(*server), before);
}

// A JSON-RPC error with `code` and `message`, and the view keeps its stamp.
void expect_rpc_error(const std::shared_ptr<const McpToolServer>& server, std::string_view tool,
                      const std::string& arguments, std::int32_t code, const std::string& message) {
  SCOPED_TRACE(fmt::format("{} {}", tool, arguments));
  const visual::RevisionStamp before = stamp_of(*server);
  // Unlike a refusal, this is an error of the protocol call itself and not a tool result marked as
  // an error, so code and message are compared together.
  EXPECT_EQ(rpc_error_of(run_tool(server, tool, arguments)), (McpError{code, message}));
  EXPECT_EQ(stamp_of(*server), before);
}

// Builds a JSON array of `count` filters with the distinct ids f0, f1 and so on, for probing the
// limit on their number. A count of 0 gives `[]`. Doubled braces in the format string come out as
// single ones.
std::string filters(std::size_t count) {
  std::string list = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) list += ",";
    list += fmt::format(R"({{"id":"f{}","predicate":{{"kind":"hide-isolated"}}}})", i);
  }
  return list + "]";
}

// The stamp g/7 and the request id "r" are fixed values that a test can look for in an answer, to
// show that they were taken from this outcome and not from the live server.
DispatchOutcome outcome_with(SessionReply reply) {
  DispatchOutcome outcome{visual::RevisionStamp{"g", "7"}, std::move(reply), true, "r",
                          std::nullopt};
  return outcome;
}

}  // namespace settings_tools_test

using namespace settings_tools_test;

TEST(FocusTool, FramesTheGivenSlotsAndAnswersWhatItSent) {
  auto server = small_server();
  const std::vector<std::uint32_t> people = load_people(server);
  // The receiver is never read. It only has to stay alive, since holding it is what makes
  // `connected_viewers` 1.
  const BroadcastReceiver viewer = server->state.updates.subscribe();

  // Calling the tool without arguments is valid and frames nothing, yet the answer still has all
  // its keys.
  const json::Value bare = answer_of(run_tool(server, "focus"));
  EXPECT_EQ(answer_keys(bare), (std::vector<std::string>{"connected_viewers", "framed",
                                                         "request_id", "slots", "stamp"}));
  EXPECT_EQ(member(bare, "framed"), "0");
  EXPECT_EQ(member(bare, "slots"), "[]");
  EXPECT_EQ(member(bare, "connected_viewers"), "1");
  EXPECT_EQ(member(bare, "request_id"), "null");
  EXPECT_EQ(member(bare, "stamp"), current_stamp_text(*server));

  const json::Value twice = answer_of(run_tool(
      server, "focus", fmt::format(R"({{"slots":[{0},{0}],"request_id":"f"}})", people[0])));
  // Repeated slots are neither merged nor refused: slot 3 given twice counts as two and is echoed
  // as [3,3].
  EXPECT_EQ(member(twice, "framed"), "2");
  EXPECT_EQ(member(twice, "slots"), fmt::format("[{0},{0}]", people[0]));
  EXPECT_EQ(member(twice, "request_id"), R"("f")");
}

TEST(FocusTool, RefusesSlotsThatPointAtNothing) {
  auto server = small_server();
  const std::vector<std::uint32_t> people = load_people(server);
  // Collapsing Brian leaves a slot number inside the range with nothing behind it, which has to be
  // refused in different words from a number past the end.
  answer_of(run_tool(server, "collapse", fmt::format(R"({{"slot":{}}})", people[1])));
  // The last person has slot 7, so this is 8, the first number outside the view. The message
  // prints it as the exclusive end: slots 0..8.
  const std::uint32_t count = people.back() + 1;
  std::string many = "[";
  // The type count (3) plus 5000, and one more.
  for (int i = 0; i < 5004; ++i) many += i == 0 ? "0" : ",0";
  many += "]";
  // Both tools take slot lists and must refuse bad ones with the same texts.
  for (const char* tool : {"focus", "highlight"}) {
    expect_refused(server, tool, fmt::format(R"({{"slots":[{}]}})", count),
                   fmt::format("slot {0} is not in this view, which holds slots 0..{0}", count));
    expect_refused(
        server, tool, fmt::format(R"({{"slots":[{}]}})", people[1]),
        fmt::format("slot {} was collapsed; there is nothing there to point at", people[1]));
    // Every entry is slot 0, which exists, so only the length of the list can be the reason. The
    // limit counts entries, not distinct slots.
    expect_refused(server, tool, fmt::format(R"({{"slots":{}}})", many),
                   "too many slots in steering request");
  }
}

TEST(HighlightTool, MarksSlotsOrTheLoadedHitsOfASearch) {
  auto server = small_server();
  const std::vector<std::uint32_t> people = load_people(server);

  const json::Value plain = answer_of(run_tool(
      server, "highlight", fmt::format(R"({{"slots":[{}],"node_type":"City"}})", people[2])));
  // A node type without a search is accepted and has no effect on the marks: only the given slot
  // is marked and `search` is null.
  EXPECT_EQ(answer_keys(plain),
            (std::vector<std::string>{"concept", "connected_viewers", "marked", "request_id",
                                      "search", "slots", "stamp"}));
  EXPECT_EQ(member(plain, "concept"), R"("highlighted")");
  EXPECT_EQ(member(plain, "search"), "null");
  EXPECT_EQ(member(plain, "marked"), "1");

  // Ada, Brian, Dora, Lima and Acme hold an "a" in their titles; only the people are loaded.
  const json::Value found = answer_of(
      run_tool(server, "highlight", R"({"slots":[0,1],"search":"A","concept":"selected"})"));
  EXPECT_EQ(member(found, "concept"), R"("selected")");
  // A search replaces the given slots: 0 and 1 are gone, and the loaded hits take their place. The
  // upper-case "A" also finds lower-case letters.
  EXPECT_EQ(member(found, "slots"), fmt::format("[{},{},{}]", people[0], people[1], people[3]));
  EXPECT_EQ(member(found, "marked"), "3");
  // Five hits less the three people marked leaves two that are not loaded. `hits` counts both
  // groups.
  EXPECT_EQ(member(found, "search"),
            R"({"bound":{"returned":5,"total":5,"truncated":false},"hits":5,"hits_not_loaded":2})");
  EXPECT_EQ(member(found, "stamp"), current_stamp_text(*server));

  // A hit that is not loaded is no error. The call succeeds with nothing marked, and the counts
  // tell the agent why.
  const json::Value none =
      answer_of(run_tool(server, "highlight", R"({"search":"Lima","concept":"selected"})"));
  EXPECT_EQ(member(none, "marked"), "0");
  EXPECT_EQ(member(none, "slots"), "[]");
  EXPECT_EQ(member(none, "search"),
            R"({"bound":{"returned":1,"total":1,"truncated":false},"hits":1,"hits_not_loaded":1})");
  const json::Value state = answer_of(run_tool(server, "view_state"));
  EXPECT_EQ(member(state, "stamp"), member(none, "stamp"));

  // An unknown node type is refused once it is used in a search, and the view keeps its stamp.
  expect_refused(server, "highlight", R"({"search":"a","node_type":"Planet"})",
                 "no node type named 'Planet' in this graph");
}

// Calls the steps of a searching highlight separately (pin the revision, search, mark) so that
// another client's change can be placed between the last two.
TEST(HighlightTool, APeerChangeBetweenSearchAndHighlightIsAConflict) {
  auto server = small_server();
  load_people(server);
  // No expected revision was given, so the current one is filled in before the search. This ties
  // the later highlight to the view that was searched.
  auto pinned = highlight_pinned_options(server->state, SharedOptions{});
  ASSERT_TRUE(pinned.has_value());
  ASSERT_TRUE(pinned->expected.has_value());
  EXPECT_EQ(pinned->expected->revision, stamp_of(*server).revision);

  std::promise<ReadAnswer> searched;
  mcp_read_request(
      server->state,
      visual::Request{visual::SearchRequest{"Ada", std::nullopt, std::nullopt,
                                            visual::SearchMode::Contains, std::nullopt}},
      [&searched](ReadAnswer answer) { searched.set_value(std::move(answer)); });
  // Waiting here makes sure that the search has finished before the peer's change is sent.
  ReadAnswer search = searched.get_future().get();

  // Even a focus without slots moves the revision, so the pinned one is now out of date.
  answer_of(run_tool(server, "focus"));
  const visual::RevisionStamp after_peer = stamp_of(*server);
  std::promise<ToolOutcome> marked;
  highlight_found(server->state, visual::HighlightConcept::Highlighted, std::move(*pinned),
                  std::move(search),
                  [&marked](ToolOutcome outcome) { marked.set_value(std::move(outcome)); });
  const ToolOutcome outcome = marked.get_future().get();
  // ASSERT is used because the text of the result is parsed as JSON next. A conflict is an error
  // result with a machine-readable code, not a JSON-RPC error.
  ASSERT_TRUE(tool_is_error(outcome));
  const auto conflict = json::parse_value(tool_text(outcome));
  ASSERT_TRUE(conflict.has_value()) << tool_text(outcome);
  EXPECT_EQ(member(*conflict, "code"), R"("revision-conflict")");
  // The stamp is still the one that the focus left, so the rejected highlight changed nothing.
  EXPECT_EQ(stamp_of(*server), after_peer);

  // The agent's own "expected" is kept as given.
  SharedOptions own{ExpectedArg{"g", "9"}, std::nullopt};
  // Pinning only fills a gap: revision 9 stays as given, although the view is not at that
  // revision.
  EXPECT_EQ(*highlight_pinned_options(server->state, own), own);
}

TEST(CaptionTool, SetsAndClearsTheSharedCaption) {
  auto server = small_server();
  // 256 bytes is the longest name accepted. The loop at the end tries 257, so both sides of the
  // limit are covered.
  const std::string longest(256, 'c');
  const json::Value set = settings_state(
      server, run_tool(server, "set_caption", fmt::format(R"({{"caption_by":"{}"}})", longest)));
  EXPECT_EQ(member(set, "caption_by"), "\"" + longest + "\"");
  for (const std::string& cleared : {std::string(), std::string(R"({"caption_by":null})")}) {
    // A caption is set before each attempt, because otherwise a null afterwards could simply be
    // the starting state.
    answer_of(run_tool(server, "set_caption", R"({"caption_by":"name"})"));
    EXPECT_EQ(
        member(settings_state(server, run_tool(server, "set_caption", cleared)), "caption_by"),
        "null");
  }
  for (const std::string& name : {std::string(257, 'c'), std::string()}) {
    // Null clears the caption, but a name that is present and empty is refused. The dash in the
    // text is a multi-byte character and has to match byte for byte.
    expect_refused(server, "set_caption", fmt::format(R"({{"caption_by":"{}"}})", name),
                   "field name must contain 1–256 bytes");
  }
}

TEST(LayoutTool, HandsTheLayoutBackOrPassesOnTheSessionsRefusal) {
  auto server = small_server();
  // With the simulation kernel the answer reports no placed slots and no seed.
  const json::Value live =
      answer_of(run_tool(server, "set_layout", R"({"kernel":"simulation","request_id":"l"})"));
  EXPECT_EQ(answer_keys(live),
            (std::vector<std::string>{"connected_viewers", "geometry_caveat", "kernel_chosen",
                                      "kernel_requested", "layout_ms", "request_id", "seed_slot",
                                      "slots_placed", "stamp"}));
  // size() counts bytes, so a rewording of the caveat that alters its length has to be matched
  // here.
  EXPECT_EQ(live.as_object().find("geometry_caveat")->as_string().size(), 435u);
  EXPECT_EQ(member(live, "kernel_chosen"), R"("simulation")");
  EXPECT_EQ(member(live, "kernel_requested"), R"("simulation")");
  EXPECT_EQ(member(live, "seed_slot"), "null");
  EXPECT_EQ(member(live, "slots_placed"), "0");
  EXPECT_EQ(member(live, "request_id"), R"("l")");
  EXPECT_EQ(member(live, "stamp"), current_stamp_text(*server));
  // The agent must find the same caveat when it reads the view later, not just in the answer to
  // this call.
  EXPECT_EQ(member(answer_of(run_tool(server, "view_state")), "geometry_caveat"),
            member(live, "geometry_caveat"));

  // A kernel's own refusal: nothing in the small graph has a coordinate.
  expect_refused(server, "set_layout", R"({"kernel":"geo","seed_slot":0})",
                 "nothing in this view has a coordinate, so there is no map to draw. A node is "
                 "placeable when its type declares a lat/lon location or a WKT geometry (`GET "
                 "/api/describe` lists the types) and the node's own fields are not null.");
  // An unknown kernel name already fails while the arguments are decoded and is a JSON-RPC error.
  // The geo refusal above comes from the session and is an error result.
  expect_rpc_error(server, "set_layout", R"({"kernel":"spiral"})", -32602,
                   "failed to deserialize parameters: unknown variant `spiral`, expected one of "
                   "`auto`, `radial`, `islands`, `force`, `geo`, `simulation`");
}

TEST(LayoutTool, AnswersTheReplysKernelsAndANonFiniteTimeAsNull) {
  auto server = small_server();
  // The requested and the chosen kernel differ on purpose, so an answer that mixed them up would
  // fail.
  visual::ServerLayout layout;
  layout.meta.kernel_requested = visual::LayoutKernel::Islands;
  layout.meta.kernel_chosen = visual::LayoutKernel::Radial;
  layout.meta.seed_slot = 4;
  layout.meta.live_count = 9;
  // JSON has no notation for infinity, so the answer is expected to hold null instead of a number.
  layout.meta.layout_ms = std::numeric_limits<double>::infinity();
  const json::Value answer = answer_of(mcp_layout_outcome(
      server->state, SubmitAnswer(outcome_with(SessionReply{std::move(layout)}))));
  EXPECT_EQ(member(answer, "layout_ms"), "null");
  EXPECT_EQ(member(answer, "kernel_requested"), R"("islands")");
  EXPECT_EQ(member(answer, "kernel_chosen"), R"("radial")");
  // The radial kernel brings the static caveat, 573 bytes long, and not the 435-byte text that
  // goes with the simulation.
  EXPECT_EQ(answer.as_object().find("geometry_caveat")->as_string(), visual::kStaticLayoutCaveat);
  EXPECT_EQ(answer.as_object().find("geometry_caveat")->as_string().size(), 573u);
  EXPECT_EQ(member(answer, "seed_slot"), "4");
  // The number of placed slots is taken from `live_count` in the layout's own data, here 9.
  EXPECT_EQ(member(answer, "slots_placed"), "9");
  EXPECT_EQ(member(answer, "stamp"), R"({"generation":"g","revision":"7"})");
  EXPECT_EQ(member(answer, "request_id"), R"("r")");
}

TEST(SettingsToolSteps, AReplyOfAnotherKindIsAnInternalError) {
  auto server = small_server();
  // A layout is the wrong reply for the appearance step but the right one for the layout step,
  // hence a second maker with a snapshot.
  const auto other = [] {
    return SubmitAnswer(outcome_with(SessionReply{visual::ServerLayout{}}));
  };
  const auto snapshot = [] {
    return SubmitAnswer(outcome_with(SessionReply{visual::SharedSnapshotMeta{}}));
  };
  EXPECT_EQ(rpc_error_of(mcp_layout_outcome(server->state, snapshot())),
            (McpError{-32603, "a layout request answered with something other than a layout"}));
  EXPECT_EQ(rpc_error_of(mcp_appearance_outcome(server->state, other())),
            (McpError{-32603, "appearance returned an unexpected response"}));
  // The search step returns either hits or a finished outcome, so its failure is found in the
  // error half.
  const auto search = mcp_highlight_search_outcome(ReadAnswer(SessionReply{visual::QueryTable{}}));
  ASSERT_FALSE(search.has_value());
  EXPECT_EQ(rpc_error_of(search.error()),
            (McpError{-32603, "a search request answered with something other than search hits"}));
  // Focus and highlight do not look at the reply's kind.
  EXPECT_FALSE(tool_is_error(mcp_steering_outcome(server->state, other(), json::Object{})));
  // Refusals and failures pass through.
  EXPECT_TRUE(tool_is_error(
      mcp_layout_outcome(server->state, SubmitAnswer(visual::CoreError::request("no")))));
  // The code and message of a failed submit must arrive unchanged, without extra wording from the
  // appearance step.
  EXPECT_EQ(
      rpc_error_of(mcp_appearance_outcome(server->state, SubmitAnswer(McpError{-32603, "x"}))),
      (McpError{-32603, "x"}));
}

TEST(SubsetTool, ReplacesTheFilterListAsAWhole) {
  auto server = small_server();
  load_people(server);
  // The bounds are typed scalars, so the int64 limits 1 and 3 are written as strings.
  const json::Value one = settings_state(
      server,
      run_tool(server, "set_subset",
               R"({"predicates":[{"id":"n","predicate":{"kind":"numeric-range",)"
               R"("field":{"kind":"property","name":"rank"},"min":{"type":"int64","value":"1"},)"
               R"("max":{"type":"int64","value":"3"}}}]})"));
  const json::Value* subset = one.as_object().find("subset");
  ASSERT_NE(subset, nullptr);
  const json::Value& first = subset->as_object().find("predicates")->as_array().at(0);
  // `enabled` was left out of the request and comes back as true.
  EXPECT_EQ(member(first, "enabled"), "true");
  EXPECT_EQ(member(first, "id"), R"("n")");
  EXPECT_EQ(member(*subset->as_object().find("counts"), "visible_nodes"), "3");
  // Kept as text to show further down that the refused lists left this one in force.
  const std::string in_force = member(*subset, "predicates");

  // 33 filters is one more than allowed; the list of 32 below must pass.
  expect_refused(server, "set_subset", fmt::format(R"({{"predicates":{}}})", filters(33)),
                 "at most 32 predicates are allowed");
  // Ids must be unique over the whole list: a disabled filter still occupies its id.
  expect_refused(server, "set_subset",
                 R"({"predicates":[{"id":"a","predicate":{"kind":"hide-isolated"}},)"
                 R"({"id":"a","enabled":false,"predicate":{"kind":"hide-isolated"}}]})",
                 "predicate ids must be unique and contain 1–128 bytes");
  expect_refused(server, "set_subset",
                 R"({"predicates":[{"id":"n","predicate":{"kind":"numeric-range",)"
                 R"("field":{"kind":"property","name":"rank"},"min":{"type":"int64","value":"4"},)"
                 R"("max":{"type":"int64","value":"3"}}}]})",
                 "numeric minimum exceeds maximum");
  // A refused list is dropped as a whole. The range filter from the first call is still there
  // after three refusals.
  EXPECT_EQ(
      member(*answer_of(run_tool(server, "view_state")).as_object().find("subset"), "predicates"),
      in_force);

  const json::Value most = settings_state(
      server, run_tool(server, "set_subset", fmt::format(R"({{"predicates":{}}})", filters(32))));
  // 32 and not 33: the earlier filter `n` was replaced by the new list and not kept beside it.
  EXPECT_EQ(most.as_object().find("subset")->as_object().find("predicates")->as_array().size(),
            32u);
  // Leaving out `predicates` means an empty list, which removes the filters instead of leaving
  // them alone.
  const json::Value cleared = settings_state(server, run_tool(server, "set_subset", "{}"));
  EXPECT_EQ(member(*cleared.as_object().find("subset"), "predicates"), "[]");
}

TEST(AppearanceTool, ChannelsAloneAnswerTheAppearanceRecord) {
  auto server = small_server();
  // The expected values are JSON text, so a name includes its quotes and an absent channel is the
  // word null.
  struct Case {
    const char* name;
    std::string arguments;
    std::string color_by;
    std::string color_field;
    std::string size_by;
    std::string size_field;
  };
  const std::string rank = R"({"kind":"property","name":"rank"})";
  // The rows share one server and run in order, which matters: the second row sets a colour, and
  // the third, giving only a size field, has to clear it. Channels that are left out are cleared,
  // not kept.
  const std::vector<Case> cases = {
      {"nothing clears both", "{}", "null", "null", "null", "null"},
      {"legacy and canonical agreeing", R"({"color_by":"rank","color_field":)" + rank + "}",
       R"("rank")", rank, "null", "null"},
      {"a size field alone clears colour", R"({"size_field":)" + rank + "}", "null", "null",
       R"("rank")", rank},
      {"null with null", R"({"color_by":null,"color_field":null,"size_by":"name"})", "null", "null",
       R"("name")", R"({"kind":"property","name":"name"})"},
      {"a presentation of null is none", R"({"size_field":)" + rank + R"(,"presentation":null})",
       "null", "null", R"("rank")", rank},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json::Value answer = answer_of(run_tool(server, "set_appearance", c.arguments));
    // Without a presentation the answer is the appearance record itself, with no `state` around
    // it, so `settings_state` cannot be used here.
    EXPECT_EQ(answer_keys(answer),
              (std::vector<std::string>{"color_by", "color_field", "connected_viewers",
                                        "protocol_version", "request_id", "size_by", "size_field",
                                        "stamp"}));
    EXPECT_EQ(member(answer, "color_by"), c.color_by);
    EXPECT_EQ(member(answer, "color_field"), c.color_field);
    EXPECT_EQ(member(answer, "size_by"), c.size_by);
    EXPECT_EQ(member(answer, "size_field"), c.size_field);
    EXPECT_EQ(member(answer, "protocol_version"), "10");
    EXPECT_EQ(member(answer, "stamp"), current_stamp_text(*server));
  }

  // A derived field refers to a calculation by id. The id is made at run time, so a calculation is
  // run first and its id read from the answer.
  const json::Value calculated =
      settings_state(server, run_tool(server, "calculate", R"({"kind":"degree"})"));
  const std::string id = calculated.as_object()
                             .find("calculations")
                             ->as_array()
                             .at(0)
                             .as_object()
                             .find("id")
                             ->as_string();
  const json::Value derived = answer_of(run_tool(
      server, "set_appearance",
      fmt::format(R"({{"color_field":{{"kind":"derived","calculation_id":"{}","column":"in"}}}})",
                  id)));
  // A derived field has no plain property name, so `color_by` is null although a colour field is
  // set.
  EXPECT_EQ(member(derived, "color_by"), "null");
  EXPECT_EQ(member(derived, "color_field"),
            fmt::format(R"({{"calculation_id":"{}","column":"in","kind":"derived"}})", id));
}

TEST(AppearanceTool, PresentationIsSentWholeAloneOrWithTheChannels) {
  auto server = small_server();
  // The colour gives the next call something to lose: a presentation sent alone must leave the
  // channels as they are.
  answer_of(run_tool(server, "set_appearance", R"({"color_by":"rank"})"));
  const json::Value defaults =
      settings_state(server, run_tool(server, "set_appearance", R"({"presentation":{}})"));
  // An empty presentation is a full one made of defaults, and the answer spells out all seven
  // settings.
  EXPECT_EQ(member(defaults, "presentation"),
            R"({"edge_opacity":1.0,"label_density":1.0,"legend_visible":true,"node_size_max":22.0,)"
            R"("node_size_min":4.0,"prioritize_hovered_labels":false,)"
            R"("prioritize_selected_labels":true})");
  EXPECT_EQ(member(*defaults.as_object().find("appearance"), "color_by"), R"("rank")");

  answer_of(run_tool(server, "set_appearance",
                     R"({"presentation":{"label_density":0.25,"node_size_min":2}})"));
  // Only the opacity is sent. The density of 0.25 and the minimum size of 2 from the call before
  // go back to 1.0 and 4.0, because each presentation replaces the previous one as a whole.
  const json::Value one_key = settings_state(
      server, run_tool(server, "set_appearance", R"({"presentation":{"edge_opacity":0.5}})"));
  EXPECT_EQ(member(one_key, "presentation"),
            R"({"edge_opacity":0.5,"label_density":1.0,"legend_visible":true,"node_size_max":22.0,)"
            R"("node_size_min":4.0,"prioritize_hovered_labels":false,)"
            R"("prioritize_selected_labels":true})");

  const json::Value style =
      settings_state(server, run_tool(server, "set_appearance",
                                      R"({"size_by":"rank","presentation":{"node_size_max":64}})"));
  // Naming a channel beside the presentation sends the channels too. The colour was not named, so
  // it is cleared, unlike in the call with a presentation alone.
  EXPECT_EQ(member(*style.as_object().find("appearance"), "size_by"), R"("rank")");
  EXPECT_EQ(member(*style.as_object().find("appearance"), "color_by"), "null");
  EXPECT_EQ(member(*style.as_object().find("presentation"), "node_size_max"), "64.0");
}

TEST(AppearanceTool, RefusalsChangeNeitherChannelsNorPresentation) {
  auto server = small_server();
  // Both parts start away from their defaults, so a refusal that reset them would show as well as
  // one that applied new values.
  answer_of(run_tool(server, "set_appearance",
                     R"({"color_by":"rank","presentation":{"edge_opacity":0.5}})"));
  // The complete text of the view is kept, so a change in whatever part of it is reported is
  // noticed at the end.
  const std::string before = tool_text(run_tool(server, "view_state"));
  // The plain name and the field reference must agree exactly: "rank" against "Rank" is a
  // contradiction, and so is null on one side only. Leaving one of them out is not.
  const std::string contradiction = "legacy and canonical appearance fields contradict each other";
  // One text covers all the limits. A maximum of 64.5 is past 64, a minimum of 0 is not above 0, a
  // minimum of 5 exceeds a maximum of 4, and a density of 1.01 exceeds 1.
  const std::string range =
      "presentation requires density and opacity in 0–1 and a finite numeric size-by range 0 < "
      "min <= max <= 64";
  struct Case {
    const char* name;
    std::string arguments;
    std::int32_t code;  // 0: an error result
    std::string text;
  };
  // Some rows pair a bad part with valid ones to show that nothing is applied halfway. 1e39 is
  // beyond a float's range and becomes infinity, which has no JSON form, so the error speaks of a
  // null that the agent never sent.
  const std::vector<Case> cases = {
      {"another name", R"({"color_by":"rank","color_field":{"kind":"property","name":"Rank"}})",
       -32603, contradiction},
      {"null beside a reference",
       R"({"color_by":null,"color_field":{"kind":"property","name":"rank"}})", -32603,
       contradiction},
      {"a name beside null", R"({"color_by":"rank","color_field":null})", -32603, contradiction},
      {"a size contradiction beside a valid colour and presentation",
       R"({"color_by":"name","size_by":"rank","size_field":{"kind":"derived",)"
       R"("calculation_id":"c","column":"in"},"presentation":{}})",
       -32603, contradiction},
      {"max past 64", R"({"presentation":{"node_size_max":64.5}})", 0, range},
      {"min 0", R"({"presentation":{"node_size_min":0}})", 0, range},
      {"min above max", R"({"presentation":{"node_size_min":5,"node_size_max":4}})", 0, range},
      {"density past 1", R"({"presentation":{"label_density":1.01}})", 0, range},
      {"a style out of range", R"({"color_by":"name","presentation":{"edge_opacity":2}})", 0,
       range},
      {"a float past f32", R"({"presentation":{"node_size_max":1e39}})", -32603,
       "invalid type: null, expected f32"},
      {"an unknown presentation key", R"({"presentation":{"density":1}})", -32602,
       "failed to deserialize parameters: unknown field `density`, expected one of "
       "`label_density`, `prioritize_selected_labels`, `prioritize_hovered_labels`, "
       "`edge_opacity`, `node_size_min`, `node_size_max`, `legend_visible`"},
      {"a long name", fmt::format(R"({{"color_by":"{}"}})", std::string(257, 'n')), 0,
       "field names must contain 1–256 bytes"},
      {"an empty name", R"({"size_by":""})", 0, "field names must contain 1–256 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.code == 0) {
      expect_refused(server, "set_appearance", c.arguments, c.text);
    } else {
      expect_rpc_error(server, "set_appearance", c.arguments, c.code, c.text);
    }
  }
  // Each helper compared stamps only; this compares the content of the view after all the
  // refusals.
  EXPECT_EQ(tool_text(run_tool(server, "view_state")), before);
  // The upper limit itself is allowed: 64 passes where 64.5 was refused, and the refusals have not
  // blocked later changes.
  answer_of(run_tool(server, "set_appearance", R"({"presentation":{"node_size_max":64}})"));
}

TEST(CalculateTool, AddsUpToEightAndRecomputesByExactId) {
  auto server = small_server();
  load_people(server);
  const json::Value first =
      settings_state(server, run_tool(server, "calculate", R"({"kind":"degree"})"));
  const json::Value& degree = first.as_object().find("calculations")->as_array().at(0);
  const std::string degree_id = degree.as_object().find("id")->as_string();
  // With a start position of 0, rfind returns 0 only when the id begins with this prefix, so the
  // id is tied to the current generation.
  EXPECT_EQ(degree_id.rfind(fmt::format("calc-{}-", stamp_of(*server).generation), 0), 0u);
  std::vector<std::string> columns;
  for (const json::Value& field : degree.as_object().find("fields")->as_array()) {
    columns.push_back(field.as_object().find("field")->as_object().find("column")->as_string());
  }
  // The order of the columns is checked as well as their names.
  EXPECT_EQ(columns, (std::vector<std::string>{"in", "out", "total"}));

  std::string components_id;
  // One calculation exists already, so seven more bring the total to eight. A null id counts as
  // none given, so each round adds a new entry, and the last one's id is kept.
  for (int i = 1; i < 8; ++i) {
    const json::Value state = settings_state(
        server,
        run_tool(server, "calculate", R"({"kind":"weak-components","calculation_id":null})"));
    components_id = state.as_object()
                        .find("calculations")
                        ->as_array()
                        .back()
                        .as_object()
                        .find("id")
                        ->as_string();
  }
  // This would be the ninth. Being of a kind that is already present does not help, since no id is
  // named.
  expect_refused(server, "calculate", R"({"kind":"weak-components"})",
                 "at most eight calculations are allowed; recompute an existing calculation");
  // Recomputing is still possible when the list is full, because it updates the named entry and
  // the count stays at eight.
  const json::Value again = settings_state(
      server, run_tool(server, "calculate",
                       fmt::format(R"({{"kind":"weak-components","calculation_id":"{}"}})",
                                   components_id)));
  EXPECT_EQ(again.as_object().find("calculations")->as_array().size(), 8u);

  // The id starts with "calc-", so only its first letter changes case. That is enough for it to
  // name nothing.
  std::string other_case = degree_id;
  other_case[0] = 'C';
  expect_refused(server, "calculate",
                 fmt::format(R"({{"kind":"degree","calculation_id":"{}"}})", other_case),
                 "calculation_id must name an existing frozen calculation to recompute");
  // The id exists but belongs to a degree calculation, and a recompute may not turn it into
  // another kind.
  expect_refused(server, "calculate",
                 fmt::format(R"({{"kind":"weak-components","calculation_id":"{}"}})", degree_id),
                 "recompute must preserve the existing calculation kind");
  // A missing kind, like the wrongly capitalised one after it, fails in decoding and never gets as
  // far as the session's own refusals.
  expect_rpc_error(server, "calculate", "{}", -32602,
                   "failed to deserialize parameters: missing field `kind`");
  expect_rpc_error(server, "calculate", R"({"kind":"Degree"})", -32602,
                   "failed to deserialize parameters: unknown variant `Degree`, expected "
                   "`degree` or `weak-components`");
}

}  // namespace tarnel::server
