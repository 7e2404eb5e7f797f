/*
 * Checks the path by which a request becomes a change to the shared view: which kinds may enter,
 * the order of the checks, and the history entry each kind leaves. The tests use submit to get a
 * finished change, which is not live until it is committed, so changes can be examined or set
 * against each other. The shared_history_action tests skip submission and pass a request and a
 * view straight to the function that builds the entry. Most tests start from a session with ann
 * and bob loaded, which is at revision 1.
 */
#include "visual-core/change/shared_submission.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tests/visual-core/change/change_fixture.h"
#include "visual-core/protocol/request_kinds.h"

namespace tarnel::visual {
namespace shared_submission_tests {
namespace {

using namespace change_fixture;

// Builds one default-made request per alternative of the variant. Position i in the result is
// alternative i, which lets the test index kRequestKinds with the same number.
template <std::size_t... I>
std::vector<Request> every_kind(std::index_sequence<I...>) {
  return {Request{Request::Kind(std::in_place_index<I>)}...};
}

TEST(SharedSubmission, TakesWhichKindsChangeTheViewFromTheTable) {
  const std::vector<Request> kinds = every_kind(std::make_index_sequence<kRequestKindCount>{});
  // One bit per kind, so the mask has room for 32 kinds.
  std::uint32_t changing = 0;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(request_kind_name(kinds[i]));
    EXPECT_EQ(request_is_view_changing(kinds[i]), kRequestKinds[i].changes_view);
    if (request_is_view_changing(kinds[i])) changing |= 1U << i;
  }
  // calculate, load-entities, reset, subset, appearance, presentation, style, caption, focus,
  // highlight, browse-type, load-nodes, expand, collapse, layout.
  EXPECT_EQ(changing, 0x2367FBU);
  // A cypher query changes the view only when it is loaded as a graph.
  CypherRequest as_graph;
  as_graph.as_graph = true;
  EXPECT_TRUE(request_is_view_changing(Request{as_graph}));
}

TEST(SharedSubmission, RefusesPrivateReads) {
  const auto session = ann_and_bob_loaded();
  const SharedView base = live_view(*session);
  CypherRequest plain;
  plain.query = "MATCH (p:Person) RETURN p";
  SearchRequest search;
  search.query = "a";
  // The cypher query belongs here because as_graph is left off. The same object is used again
  // below with it on.
  const std::vector<Request::Kind> reads = {
      RecordsRequest{{handle_of(*session, 0)}, {"age"}, std::nullopt, 0, 10},
      search,
      NodeDetailRequest{{node_slot(base, 0)}},
      plain,
      FieldDetailRequest{handle_of(*session, 0), "age", {}, 0, std::nullopt},
      PreviewRequest{{0}},
      PropertyStatsRequest{"Person"},
  };
  for (const Request::Kind& read : reads) {
    SCOPED_TRACE(request_kind_name(Request{read}));
    EXPECT_FALSE(request_is_view_changing(Request{read}));
    // The classification and the submit path are checked side by side, so they cannot drift apart
    // for these kinds.
    EXPECT_EQ(submit_refusal(*session, shared(read)),
              "private reads do not enter the shared mutation path");
  }
  plain.query = "MATCH (c:City) RETURN c";
  plain.as_graph = true;
  EXPECT_TRUE(request_is_view_changing(Request{plain}));
  const CompletedChange loaded = submit(*session, shared(plain));
  const auto* slice = loaded.published.outcome.as<SliceOutcome>();
  ASSERT_NE(slice, nullptr);
  // A query loaded as a graph still returns its table along with the slice.
  EXPECT_TRUE(slice->table.has_value());
  // Node 2 was not among the loaded nodes, so its slot shows that the query result entered the
  // view.
  EXPECT_TRUE(loaded.view.slots.node_slots.contains(2));
  ASSERT_TRUE(loaded.published.publication.change.has_value());
  EXPECT_EQ(loaded.published.publication.change->kind, MutationKind::Query);
}

TEST(SharedSubmission, AStaleExpectedStampRefusesBeforeTheActionRuns) {
  const auto session = ann_and_bob_loaded();
  const RevisionStamp stale{session->generation(), "0"};
  // Slot 999 does not exist, so the action would fail by itself. Getting a conflict instead proves
  // that the stamp was compared before the action ran.
  const auto refused = session_submit_shared_request(
      *session, shared(CollapseRequest{{999}}, MutationOptions{stale, std::nullopt}));
  ASSERT_FALSE(refused.has_value());
  const RevisionConflict* conflict = refused.error().as_conflict();
  ASSERT_NE(conflict, nullptr);
  EXPECT_EQ(conflict->code, "revision-conflict");
  EXPECT_EQ(conflict->expected, stale);
  EXPECT_EQ(conflict->actual, (RevisionStamp{session->generation(), "1"}));

  // The revision number is right and only the generation differs, so both parts of the stamp must
  // match.
  const RevisionStamp foreign{"another-generation", "1"};
  const auto other = session_submit_shared_request(
      *session, shared(CollapseRequest{{999}}, MutationOptions{foreign, std::nullopt}));
  ASSERT_FALSE(other.has_value());
  EXPECT_NE(other.error().as_conflict(), nullptr);

  // With the current stamp the action runs, and refuses.
  const RevisionStamp current{session->generation(), "1"};
  EXPECT_EQ(submit_refusal(*session,
                           shared(CollapseRequest{{999}}, MutationOptions{current, std::nullopt})),
            "slot 999 is not in this view");
  // None of the three refusals moved the view on from the revision the fixture left.
  EXPECT_EQ(live_view(*session).revision, 1u);
}

TEST(SharedSubmission, ChecksTheRequestIdBeforeTheStamp) {
  const auto session = ann_and_bob_loaded();
  const RevisionStamp stale{session->generation(), "0"};
  // Both the id and the stamp are wrong, and the id's error wins. The id has 129 bytes, one over
  // the limit; the next call shows that 128 is still accepted.
  EXPECT_EQ(submit_refusal(*session,
                           shared(FocusRequest{{}}, MutationOptions{stale, std::string(129, 'r')})),
            "request_id exceeds 128 bytes");
  const CompletedChange change = submit(
      *session, shared(FocusRequest{{0}}, MutationOptions{std::nullopt, std::string(128, 'r')}));
  EXPECT_EQ(change.published.request_id, std::string(128, 'r'));
  // The focus must appear on the change itself and again inside its publication.
  EXPECT_EQ(change.published.focus, (Focus{10, {0}}));
  EXPECT_EQ(change.published.publication.focus, (Focus{10, {0}}));
}

TEST(SharedSubmission, TheHistoryRecordsTheExpandItsTargetAndItsBounds) {
  const auto session = ann_and_bob_loaded();
  const SharedView base = live_view(*session);
  ExpandRequest expand = expand_of(node_slot(base, 0));
  expand.relationship = "LIVES_IN";
  expand.direction = EdgeDirection::Out;
  const CompletedChange change = submit(*session, shared(expand));
  // The first entry is the fixture's load and the second this expand, which takes the view from
  // revision 1 to 2.
  ASSERT_EQ(change.view.history.entries.size(), 2u);
  const HistoryEntry& entry = change.view.history.entries.back().entry;
  EXPECT_EQ(entry.id, "1");
  EXPECT_EQ(entry.before, (RevisionStamp{session->generation(), "1"}));
  EXPECT_EQ(entry.after, (RevisionStamp{session->generation(), "2"}));
  HistoryAction expected;
  expected.kind = "expand";
  expected.target = ViewReference::node(handle_of(*session, 0));
  expected.relationship = "LIVES_IN";
  expected.direction = "out";
  // One relation was found, and both of its ends count as nodes, hence 2 and 1. The last field is
  // false because nothing was cut off.
  expected.nodes = BoundInfo{2, 2, false};
  expected.relations = BoundInfo{1, 1, false};
  EXPECT_EQ(entry.action, expected);
}

TEST(SharedHistoryAction, LabelsEachKind) {
  const auto session = ann_and_bob_loaded();
  SharedView before = live_view(*session);
  const std::uint32_t bob = node_slot(before, 1);
  // Bob is collapsed in this local copy of the view only; the session still shows him. That gives
  // the cases below a slot that exists but is a tombstone.
  std::vector<std::uint32_t> collapsed = {bob};
  ASSERT_EQ(tombstone_slots(before.slots, collapsed).size(), 1u);
  const std::uint32_t person = type_slot(before, "Person");
  // Fields not set stay at their defaults, and whole actions are compared, so a field filled in by
  // mistake also fails the test.
  const auto action = [](std::string kind) {
    HistoryAction made;
    made.kind = std::move(kind);
    return made;
  };
  HistoryAction layout = action("layout");
  layout.label = "radial";
  layout.target = ViewReference::type("Person");
  HistoryAction unseeded = action("layout");
  unseeded.label = "simulation";
  HistoryAction calculate = action("calculate");
  calculate.label = "degree";
  // Naming an existing calculation, as "calc-1" does below, turns the kind from "calculate" into
  // "recompute" while the label stays the same.
  HistoryAction recompute = action("recompute");
  recompute.label = "degree";
  HistoryAction components = action("calculate");
  components.label = "weak-components";
  HistoryAction browse = action("browse-type");
  browse.node_type = "City";
  HistoryAction expand_type = action("expand");
  expand_type.target = ViewReference::type("Person");
  expand_type.direction = "both";

  struct Case {
    std::string name;
    Request::Kind request;
    std::optional<HistoryAction> expected;
  };
  // A slot that holds a type becomes a target naming the type. Collapsing a tombstone or a slot
  // past the end yields an action without a target rather than an error. Focus and highlight give
  // no action at all, so they leave no checkpoint.
  const std::vector<Case> cases = {
      {"layout with a seed", LayoutRequest{LayoutKernel::Radial, person}, layout},
      {"layout without one", LayoutRequest{LayoutKernel::Simulation, std::nullopt}, unseeded},
      {"calculate", CalculateRequest{CalculationKind::Degree, std::nullopt}, calculate},
      {"recompute", CalculateRequest{CalculationKind::Degree, "calc-1"}, recompute},
      {"weak components", CalculateRequest{CalculationKind::WeakComponents, std::nullopt},
       components},
      {"browse-type", BrowseTypeRequest{"City", 5}, browse},
      {"expand of a type", expand_of(person), expand_type},
      {"collapse of a tombstone", CollapseRequest{{bob}}, action("collapse")},
      {"collapse past the end", CollapseRequest{{99}}, action("collapse")},
      {"load-nodes", LoadNodesRequest{}, action("load-nodes")},
      {"load-entities", LoadEntitiesRequest{}, action("load-entities")},
      {"reset", ResetRequest{}, action("reset")},
      {"subset", SubsetRequest{}, action("subset")},
      {"appearance", AppearanceInput{}, action("appearance")},
      {"presentation", PresentationSettings{}, action("presentation")},
      {"style", StyleRequest{}, action("style")},
      {"caption", CaptionRequest{}, action("caption")},
      {"focus", FocusRequest{}, std::nullopt},
      {"highlight", HighlightRequest{}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The outcome passed in is empty, so the expected actions carry no bounds.
    EXPECT_EQ(
        shared_history_action(Request{c.request}, before, session->generation(), ActionOutcome{}),
        c.expected);
  }
}

TEST(SharedHistoryAction, KeepsAtMost4096BytesOfAQuery) {
  const auto session = ann_and_bob_loaded();
  const SharedView before = live_view(*session);
  // "é" is two bytes; placed at bytes 4095 and 4096 it cannot be cut in half.
  const std::string split = std::string(4095, 'q') + "é" + std::string(903, 'q');
  struct Case {
    std::string name;
    std::string query;
    std::size_t kept;
    bool truncated;
  };
  // The split query is 4095 + 2 + 903 = 5000 bytes. A cut at 4096 would fall inside the two-byte
  // character, so the text stops at 4095. The flag means that something was dropped, not that the
  // limit was reached: exactly 4096 bytes is not truncated.
  const Case cases[] = {
      {"5000 bytes", std::string(5000, 'q'), 4096, true},
      {"a character across the cut", split, 4095, true},
      {"exactly 4096 bytes", std::string(4096, 'q'), 4096, false},
      {"a short query", "MATCH (n) RETURN n", 18, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CypherRequest request;
    request.query = c.query;
    request.as_graph = true;
    const auto action =
        shared_history_action(Request{request}, before, session->generation(), ActionOutcome{});
    ASSERT_TRUE(action.has_value());
    EXPECT_EQ(action->kind, "cypher");
    EXPECT_EQ(action->query, c.query.substr(0, c.kept));
    EXPECT_EQ(action->query_truncated, c.truncated);
  }
}

TEST(SharedSubmission, FocusAndHighlightLeaveNoCheckpoint) {
  const auto session = ann_and_bob_loaded();
  const SharedView base = live_view(*session);
  const std::uint32_t ann = node_slot(base, 0);
  run(*session, HighlightRequest{{ann}, HighlightConcept::Highlighted});
  run(*session, FocusRequest{{ann}});
  const SharedView after = live_view(*session);
  EXPECT_EQ(after.history.entries.size(), base.history.entries.size());
  // The two runs together raise the content revision by just one, so it does not follow the view's
  // own revision, which each commit raises.
  EXPECT_EQ(after.content_revision, base.content_revision + 1);
  // The same highlight again changes no reference, so the content stays.
  run(*session, HighlightRequest{{ann}, HighlightConcept::Highlighted});
  EXPECT_EQ(live_view(*session).content_revision, after.content_revision);
  EXPECT_EQ(live_view(*session).revision, after.revision + 1);
}

TEST(SharedSubmission, TwoChangesFromOneRevisionCommitOnce) {
  const auto session = ann_and_bob_loaded();
  // Both changes are worked out from revision 1 and neither is live yet, so submitting twice
  // succeeds.
  const CompletedChange first = submit(*session, shared(CaptionRequest{"age"}));
  const CompletedChange second = submit(*session, shared(CaptionRequest{"title"}));
  commit(*session, first);
  // The first commit moved the view to revision 2, so the second no longer fits. It was submitted
  // without an expected stamp, which shows that the commit checks the base revision itself.
  const auto refused = session_commit_view(*session, second);
  ASSERT_FALSE(refused.has_value());
  ASSERT_NE(refused.error().as_conflict(), nullptr);
  const SharedView live = live_view(*session);
  EXPECT_EQ(live.caption_by, "age");
  // The load and the first caption; the refused change left no entry.
  EXPECT_EQ(live.history.entries.size(), 2u);
}

}  // namespace
}  // namespace shared_submission_tests
}  // namespace tarnel::visual
