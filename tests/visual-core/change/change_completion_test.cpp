/*
 * Checks how a request's result is completed into a CompletedChange: a new view with counters,
 * subset, appearance mapping, layout, references and saved-view marker brought up to date, and the
 * publication that describes it. submit computes a change without making it live, run makes it
 * live, and install edits the live view directly to set up special states.
 * session_complete_replacement takes a whole new view along with the base it is compared with, and
 * its result goes live through commit. The last test covers the size limit of a publication.
 */
#include "visual-core/change/change_completion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/visual-core/change/change_fixture.h"
#include "visual-core/shared/shared_publication.h"

namespace tarnel::visual {
namespace change_completion_tests {
namespace {

using namespace change_fixture;

// Gathers the counters a change may move, so that one comparison covers both those that must move
// and those that must stay. The checkpoints are counted as history entries.
struct Counters {
  std::uint64_t revision = 0;
  std::uint64_t topology = 0;
  std::uint64_t subset = 0;
  std::uint64_t content = 0;
  std::size_t checkpoints = 0;

  // The defaulted comparison covers all members, so a counter added here takes part in the checks
  // without further work.
  friend bool operator==(const Counters&, const Counters&) = default;
};

Counters counters_of(const SharedView& view) {
  // The brace lists in the table below depend on this order: revision, topology, subset, content,
  // checkpoints.
  return Counters{view.revision, view.topology_revision, view.subset_revision,
                  view.content_revision, view.history.entries.size()};
}

SubsetFilter age_at_least(std::string id, std::int64_t min) {
  SubsetPredicate::NumericRange range;
  // Only the lower bound is set. The bound is stored as digits, hence the conversion to text.
  range.field = FieldRef::property("age");
  range.min = TypedValue::int64(std::to_string(min));
  return SubsetFilter{std::move(id), true, SubsetPredicate{range}};
}

// ann, bob and cid loaded, at revision 1.
std::shared_ptr<Session> people_loaded() {
  auto session = open_people();
  // Node 2 stays unloaded, and RetainResolvableReferences uses it as the node that cannot be
  // resolved.
  run(*session,
      LoadNodesRequest{{handle_of(*session, 0), handle_of(*session, 1), handle_of(*session, 3)}});
  return session;
}

TEST(ChangeCompletion, MovesEachCounterOnlyForItsPart) {
  const auto session = people_loaded();
  const SharedView base = live_view(*session);
  const Counters before = counters_of(base);
  // Everything stands at 1 after the single load, so a 2 in the table below marks a counter that
  // moved.
  ASSERT_EQ(before, (Counters{1, 1, 1, 1, 1}));
  const std::uint32_t ann = node_slot(base, 0);
  const std::uint32_t cid = node_slot(base, 3);
  PresentationSettings presentation;
  presentation.node_size_max = 40.0f;

  struct Case {
    std::string name;
    Request::Kind request;
    Counters after;
  };
  // The revision moves in each row, even for an expand that adds nothing. Hiding a node moves the
  // subset counter but not the topology, and a filter that hides nothing still moves the content
  // and adds a checkpoint. A highlight moves the content without a checkpoint; a focus does
  // neither.
  const std::vector<Case> cases = {
      {"presentation", presentation, {2, 1, 1, 2, 2}},
      {"an expand adding a visible node", expand_of(ann), {2, 2, 2, 2, 2}},
      {"an expand adding nothing", expand_of(cid), {2, 1, 1, 1, 1}},
      {"a filter hiding nothing", SubsetRequest{{age_at_least("adults", 18)}}, {2, 1, 1, 2, 2}},
      {"a filter hiding a node", SubsetRequest{{age_at_least("older", 26)}}, {2, 1, 2, 2, 2}},
      {"a focus", FocusRequest{{ann}}, {2, 1, 1, 1, 1}},
      {"a highlight", HighlightRequest{{ann}, HighlightConcept::Highlighted}, {2, 1, 1, 2, 1}},
      {"a caption", CaptionRequest{"age"}, {2, 1, 1, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The change is computed but not made live, so each row starts again from revision 1.
    const CompletedChange change = submit(*session, shared(c.request));
    EXPECT_EQ(counters_of(change.view), c.after);
    // The base names the live revision the change was computed from, while the publication already
    // carries the next one.
    EXPECT_EQ(change.base, (RevisionStamp{session->generation(), "1"}));
    EXPECT_EQ(change.published.publication.meta.stamp.revision, "2");
  }
  // Nothing was committed.
  EXPECT_EQ(counters_of(live_view(*session)), before);
}

TEST(ChangeCompletion, AFilterHidingNothingRecomputesTheDistributions) {
  const auto session = people_loaded();
  const CompletedChange change =
      submit(*session, shared(SubsetRequest{{age_at_least("adults", 18)}}));
  const SubsetSnapshot& subset = change.view.subset;
  ASSERT_EQ(subset.distributions.size(), 1u);
  EXPECT_EQ(subset.distributions[0].id, "adults");
  // All three loaded people match, so the visible count is the same as before and only the new
  // distribution shows that the filter was evaluated.
  EXPECT_EQ(subset.distributions[0].matching_nodes, 3u);
  EXPECT_EQ(subset.counts.visible_nodes, 3u);
  // The publication repeats the view's subset; if the two differed, a receiver would see other
  // counts than the session holds.
  EXPECT_EQ(change.published.publication.meta.subset, subset);
}

TEST(ChangeCompletion, RefreshesTheMappingAndTheSubsetOnlyWhenTheirInputsChanged) {
  const auto session = people_loaded();
  // Sizing by age gives the mapping entries that depend on the presentation's size range, which
  // the first change below alters.
  AppearanceInput size_by_age;
  size_by_age.size_by = std::optional<std::string>("age");
  run(*session, size_by_age);
  // A subset no evaluation would give: it survives every change that leaves its inputs alone.
  install(*session, [](SharedView& view) { view.subset.counts.loaded_nodes = 777; });
  const SharedView base = live_view(*session);
  // With an empty mapping, the comparisons below would say nothing about whether it was refreshed.
  ASSERT_EQ(base.appearance_mapping.nodes.size(), 3u);

  PresentationSettings presentation;
  presentation.node_size_max = 40.0f;
  const CompletedChange styled = submit(*session, shared(presentation));
  // The planted 777 comes through, so the subset was not evaluated again; an evaluation would have
  // given 3.
  EXPECT_EQ(styled.view.subset.counts.loaded_nodes, 777u);
  // Node sizes follow the presentation's range.
  EXPECT_NE(styled.view.appearance_mapping, base.appearance_mapping);

  // A focus is an input to neither part, so both must come through unchanged.
  const CompletedChange focused = submit(*session, shared(FocusRequest{{}}));
  EXPECT_EQ(focused.view.subset.counts.loaded_nodes, 777u);
  EXPECT_EQ(focused.view.appearance_mapping, base.appearance_mapping);

  // Everyone matches, but the filters themselves changed, so the evaluation runs and 3 replaces
  // the planted 777.
  const CompletedChange filtered =
      submit(*session, shared(SubsetRequest{{age_at_least("everyone", 0)}}));
  EXPECT_EQ(filtered.view.subset.counts.loaded_nodes, 3u);
}

TEST(ChangeCompletion, ATopologyChangeReturnsTheLayoutToTheSimulation) {
  const auto session = people_loaded();
  install(*session, [](SharedView& view) {
    ServerLayout layout;
    layout.meta.kernel_requested = LayoutKernel::Radial;
    layout.meta.kernel_chosen = LayoutKernel::Radial;
    layout.meta.slot_count = view.slots.next_slot;
    // The array holds two floats per slot. Ordinary float comparison finds NaN unequal to itself,
    // so a plain comparison of the points would report moved content after every change.
    layout.points.assign(2 * view.slots.next_slot, std::nanf(""));
    view.layout = layout;
    view.layout_kernel = LayoutKernel::Radial;
  });
  const SharedView base = live_view(*session);

  // Expanding cid adds no node, so the topology stays and the layout with it.
  const CompletedChange nothing = submit(*session, shared(expand_of(node_slot(base, 3))));
  EXPECT_EQ(nothing.view.layout_kernel, LayoutKernel::Radial);
  EXPECT_TRUE(nothing.view.layout.has_value());
  // NaN positions compare equal to themselves: the content did not move.
  EXPECT_EQ(nothing.view.content_revision, base.content_revision);

  // Expanding ann adds a node. The planted points were sized for the slots of the earlier view,
  // and the layout is dropped.
  const CompletedChange grown = submit(*session, shared(expand_of(node_slot(base, 0))));
  EXPECT_EQ(grown.view.layout_kernel, LayoutKernel::Simulation);
  EXPECT_FALSE(grown.view.layout.has_value());
  ASSERT_EQ(grown.view.history.entries.size(), base.history.entries.size() + 1);
  const HistoryEntry& entry = grown.view.history.entries.back().entry;
  // A checkpoint is named after the revision the change started from, not the one it produces.
  EXPECT_EQ(entry.id, std::to_string(base.revision));
  EXPECT_EQ(entry.action.kind, "expand");

  // A replacement keeps the layout it brings.
  SharedView replaced = shared_view_clone(base);
  // Removing bob changes the topology, as the expand above did, but this time the layout that came
  // with the new view must survive.
  std::vector<std::uint32_t> collapsed = {node_slot(base, 1)};
  ASSERT_EQ(tombstone_slots(replaced.slots, collapsed).size(), 1u);
  const auto restored = session_complete_replacement(*session, base, std::move(replaced), {});
  ASSERT_TRUE(restored.has_value()) << core_error_display(restored.error());
  EXPECT_EQ(restored->view.layout_kernel, LayoutKernel::Radial);
  EXPECT_TRUE(restored->view.layout.has_value());
  // The counter is worked out against the base passed in, so one replacement moves it by one
  // however the new view was made.
  EXPECT_EQ(restored->view.topology_revision, base.topology_revision + 1);
  // as() can give null, so the pointer is checked before the publication inside is compared.
  const auto* outcome = restored->published.outcome.as<ReplacedViewOutcome>();
  ASSERT_NE(outcome, nullptr);
  EXPECT_EQ(outcome->publication.meta, restored->published.publication.meta);
}

TEST(ChangeCompletion, DropsReferencesThatNoLongerResolve) {
  const auto session = people_loaded();
  const SharedView base = live_view(*session);
  const std::uint32_t bob = node_slot(base, 1);
  const std::uint32_t person = type_slot(base, "Person");
  run(*session, HighlightRequest{{bob, person}, HighlightConcept::Selected});
  // Selected and highlighted are separate lists: this request leaves the selection from the line
  // above in place.
  run(*session, HighlightRequest{{bob}, HighlightConcept::Highlighted});
  const CompletedChange collapsed = submit(*session, shared(CollapseRequest{{bob}}));
  // Bob no longer resolves and leaves both lists. The type was selected by its slot but is kept by
  // name, and that name still resolves.
  EXPECT_EQ(collapsed.view.selected, std::vector<ViewReference>{ViewReference::type("Person")});
  EXPECT_TRUE(collapsed.view.highlighted.empty());
  EXPECT_EQ(collapsed.published.publication.meta.selected, collapsed.view.selected);
}

TEST(RetainResolvableReferences, IgnoresHandleGenerations) {
  const auto session = people_loaded();
  const SharedView view = live_view(*session);
  // Node 0 is kept in spite of its foreign generation, while node 2 has the right generation but
  // is not loaded. The type Nowhere is dropped. The references that remain keep their order.
  const std::vector<ViewReference> references = {
      ViewReference::node(NodeHandle{"another-generation", 0}),
      ViewReference::node(NodeHandle{session->generation(), 2}),
      ViewReference::type("City"),
      ViewReference::type("Nowhere"),
  };
  EXPECT_EQ(retain_resolvable_references(references, view),
            (std::vector<ViewReference>{references[0], references[2]}));
}

TEST(ChangeCompletion, AMarkedViewTurnsDirtyAtTheFirstContentMoveAndStaysDirty) {
  const auto session = people_loaded();
  const SharedView base = live_view(*session);
  ChangeDescriptor mark;
  mark.marker = SavedViewRequest{"  walk  ", SavedViewStorage::Durable};
  mark.restored = true;
  // The new view is a clone of the base, so the content does not move and the marker records
  // content revision 1.
  auto marked = session_complete_replacement(*session, base, shared_view_clone(base), mark);
  ASSERT_TRUE(marked.has_value()) << core_error_display(marked.error());
  ASSERT_TRUE(marked->view.saved_view.has_value());
  EXPECT_EQ(*marked->view.saved_view,
            (SavedViewMarker{"  walk  ", SavedViewStorage::Durable, "1", {}, false}));
  // The descriptor's restored flag has to arrive in two places, on the published change and on the
  // publication inside it.
  EXPECT_TRUE(marked->published.restored);
  EXPECT_TRUE(marked->published.publication.restored);
  commit(*session, std::move(*marked));

  // A focus moves the revision but not the content, so the marker stays clean; the caption after
  // it moves the content and sets the flag.
  run(*session, FocusRequest{{}});
  EXPECT_FALSE(live_view(*session).saved_view->dirty);
  run(*session, CaptionRequest{"age"});
  EXPECT_TRUE(live_view(*session).saved_view->dirty);
  // A later change that leaves the content alone must not clear the flag again.
  run(*session, FocusRequest{{}});
  EXPECT_TRUE(live_view(*session).saved_view->dirty);
  // The marker keeps the content revision it was set at, although the caption has since moved the
  // view's own counter.
  EXPECT_EQ(live_view(*session).saved_view->content_revision, "1");
}

TEST(ChangeCompletion, RefusesAMarkerNameOfNoTextOrOver128Bytes) {
  const auto session = people_loaded();
  const SharedView base = live_view(*session);
  struct Case {
    std::string name;
    bool accepted;
  };
  // Spaces, tabs and newlines alone count as no name, and the length limit lies between 128 and
  // 129 bytes. A name with text in it passes and keeps its outer spaces, as " a " shows.
  const Case cases[] = {
      {" ", false},
      {"", false},
      {std::string(129, 'n'), false},
      {" \t\n", false},
      {std::string(128, 'n'), true},
      {" a ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangeDescriptor mark;
    mark.marker = SavedViewRequest{c.name, SavedViewStorage::Session};
    const auto marked = session_complete_replacement(*session, base, shared_view_clone(base), mark);
    if (c.accepted) {
      ASSERT_TRUE(marked.has_value());
      EXPECT_EQ(marked->view.saved_view->name, c.name);
    } else {
      ASSERT_FALSE(marked.has_value());
      EXPECT_EQ(core_error_display(marked.error()), "bookmark name must contain 1–128 bytes");
    }
  }
}

TEST(ChangeCompletion, RefusesACounterPastItsLargestValue) {
  const auto session = people_loaded();
  // One more step would wrap the 64-bit counter round to 0. A focus is enough to meet the limit,
  // since even that moves the revision.
  install(*session,
          [](SharedView& view) { view.revision = std::numeric_limits<std::uint64_t>::max(); });
  EXPECT_EQ(submit_refusal(*session, shared(FocusRequest{{}})), "shared revision exhausted");
  EXPECT_EQ(live_view(*session).revision, std::numeric_limits<std::uint64_t>::max());

  // A second session is needed because the first one, with its revision at the maximum, refuses
  // even a focus.
  const auto other = people_loaded();
  install(*other, [](SharedView& view) {
    view.content_revision = std::numeric_limits<std::uint64_t>::max();
  });
  // Only a change that moves the content needs the content counter.
  EXPECT_TRUE(session_submit_shared_request(*other, shared(FocusRequest{{}})).has_value());
  EXPECT_EQ(submit_refusal(*other, shared(CaptionRequest{"age"})), "shared revision exhausted");
}

TEST(ChangeCompletion, ChecksTheRequestIdFirst) {
  const auto session = people_loaded();
  const SharedView base = live_view(*session);
  ChangeDescriptor descriptor;
  // The request is wrong twice, with an id one byte too long and a blank marker name. The text
  // that comes back shows which check runs first.
  descriptor.request_id = std::string(129, 'r');
  descriptor.marker = SavedViewRequest{" ", SavedViewStorage::Session};
  const auto refused =
      session_complete_replacement(*session, base, shared_view_clone(base), descriptor);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(core_error_display(refused.error()), "request_id exceeds 128 bytes");

  descriptor.request_id = std::string(128, 'r');
  // The blank marker has to go, since it would be refused by itself even with a valid id.
  descriptor.marker.reset();
  const auto accepted =
      session_complete_replacement(*session, base, shared_view_clone(base), descriptor);
  ASSERT_TRUE(accepted.has_value());
  EXPECT_EQ(accepted->published.request_id, std::string(128, 'r'));
  EXPECT_EQ(accepted->published.publication.request_id, std::string(128, 'r'));
}

TEST(SharedUpdateSize, LeavesTheRecordWhatTheArraysDoNotTake) {
  struct Case {
    std::size_t numbers;
    std::uint64_t limit;
  };
  // Each number takes 4 bytes out of 4,193,280: 1,000,000 numbers leave 193,280 and 1,048,319
  // leave 4. From 1,048,320 on the result is 0; an unsigned subtraction without that floor would
  // wrap to a huge limit at 5,000,000.
  const Case cases[] = {
      {0, 4'193'280}, {1'000'000, 193'280}, {1'048'319, 4}, {1'048'320, 0}, {5'000'000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.numbers);
    EXPECT_EQ(shared_update_record_limit(c.numbers), c.limit);
  }

  const auto session = people_loaded();
  auto publication = session_sync_publication(*session);
  ASSERT_TRUE(publication.has_value());
  // With the links emptied, the points alone decide the remainder: 1,000,000 floats leave 193,280
  // bytes, which is enough for this small record.
  publication->links.clear();
  publication->points.assign(1'000'000, 0.0f);
  EXPECT_TRUE(shared_update_size_check(*publication).has_value());
  // These points use up the whole allowance, so no record can fit. The limit named in the message
  // is the remainder, 0, not the total.
  publication->points.assign(1'048'320, 0.0f);
  const auto refused = shared_update_size_check(*publication);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(core_error_display(refused.error()), "serialized value exceeds its 0 byte limit");
}

}  // namespace
}  // namespace change_completion_tests
}  // namespace tarnel::visual
