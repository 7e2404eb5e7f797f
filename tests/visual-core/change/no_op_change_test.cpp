// A change that leaves the view as it was (a load of nodes already loaded) moves the revision and
// nothing else, and leaves the changes after it publishing what they would have published without
// it; the view a commit replaces travels in the published change.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/visual-core/change/change_fixture.h"
#include "visual-core/change/saved_view_changes.h"
#include "visual-core/view/load_into_view.h"

namespace tarnel::visual {
namespace no_op_change_tests {
namespace {

using namespace change_fixture;

// What a published change shows every client besides its counters.
struct Shown {
  std::vector<float> points;
  std::vector<float> links;
  SlotTable slots;
  std::uint64_t topology_revision = 0;
  std::uint64_t content_revision = 0;
  std::uint64_t subset_revision = 0;
};

Shown shown(const Session& session, const PublishedChange& published) {
  const SharedView view = live_view(session);
  return Shown{published.publication.points, published.publication.links, view.slots,
               view.topology_revision,       view.content_revision,       view.subset_revision};
}

void expect_same(const Shown& a, const Shown& b) {
  EXPECT_EQ(a.points, b.points);
  EXPECT_EQ(a.links, b.links);
  EXPECT_EQ(a.slots, b.slots);
  EXPECT_EQ(a.topology_revision, b.topology_revision);
  EXPECT_EQ(a.content_revision, b.content_revision);
  EXPECT_EQ(a.subset_revision, b.subset_revision);
}

// Loads cid with its relations (none) and then undoes it through the history; `no_op` first loads
// ann again. Returns what the load and the undo showed.
std::pair<Shown, Shown> load_cid_and_undo(Session& session, bool no_op) {
  const SharedView start = live_view(session);
  if (no_op) {
    const PublishedChange again = run(session, LoadNodesRequest{{handle_of(session, 0)}});
    const SharedView after = live_view(session);
    EXPECT_EQ(after.revision, start.revision + 1);
    EXPECT_EQ(after.slots, start.slots);
    EXPECT_EQ(after.topology_revision, start.topology_revision);
    EXPECT_EQ(after.content_revision, start.content_revision);
    EXPECT_EQ(after.subset_revision, start.subset_revision);
    EXPECT_EQ(after.history.entries.size(), start.history.entries.size());
    EXPECT_EQ(again.publication.links.size(), 2 * start.slots.edges.size());
  }
  const PublishedChange load = run(session, LoadNodesRequest{{handle_of(session, 3)}});
  const Shown loaded = shown(session, load);
  EXPECT_TRUE(live_view(session).slots.node_slots.contains(3));

  const SharedView before_undo = live_view(session);
  const std::string id = before_undo.history.entries.back().entry.id;
  auto undo = session_recover_checkpoint(session, id, std::nullopt, {});
  EXPECT_TRUE(undo.has_value()) << (undo ? "" : core_error_display(undo.error()));
  if (!undo) return {loaded, Shown{}};
  const PublishedChange undone = commit(session, std::move(*undo));
  const Shown restored = shown(session, undone);
  EXPECT_EQ(restored.slots, start.slots);
  EXPECT_FALSE(live_view(session).slots.node_slots.contains(3));
  return {loaded, restored};
}

TEST(NoOpChange, ChangesAfterANoOpPublishWhatTheyWouldWithoutIt) {
  const auto plain = ann_and_bob_loaded();
  const auto with_no_op = ann_and_bob_loaded();
  const auto [plain_load, plain_undo] = load_cid_and_undo(*plain, false);
  const auto [load, undo] = load_cid_and_undo(*with_no_op, true);
  {
    SCOPED_TRACE("the load");
    expect_same(load, plain_load);
  }
  {
    SCOPED_TRACE("the undo");
    expect_same(undo, plain_undo);
  }
  // The no-op moved the revision only.
  EXPECT_EQ(live_view(*with_no_op).revision, live_view(*plain).revision + 1);
}

TEST(NoOpChange, AnUpdateOfANoOpCarriesTheWholeView) {
  const auto session = ann_and_bob_loaded();
  const SharedView before = live_view(*session);
  const PublishedChange again =
      run(*session, LoadNodesRequest{{handle_of(*session, 1), handle_of(*session, 0)}});
  EXPECT_EQ(again.publication.points.size(), 2 * static_cast<std::size_t>(before.slots.next_slot));
  EXPECT_EQ(again.publication.links.size(), 2 * before.slots.edges.size());
  EXPECT_FALSE(again.record.empty());
}

TEST(NoOpChange, TheCommitHandsTheReplacedViewToThePublishedChange) {
  const auto session = ann_and_bob_loaded();
  const SharedView before = live_view(*session);
  CompletedChange change = submit(*session, shared(LoadNodesRequest{{handle_of(*session, 3)}}));
  const PublishedChange published = commit(*session, std::move(change));
  ASSERT_NE(published.replaced, nullptr);
  EXPECT_EQ(published.replaced->revision, before.revision);
  EXPECT_EQ(published.replaced->slots, before.slots);
  EXPECT_EQ(live_view(*session).revision, before.revision + 1);
  EXPECT_TRUE(live_view(*session).slots.node_slots.contains(3));
}

TEST(NoOpChange, ALoadBeyondTheNodeLimitIsRefusedEvenWhenItsNodesAreLoaded) {
  const auto session = ann_and_bob_loaded();
  // A view that holds more nodes than a load may leave (only a test can make one).
  install(*session, [](SharedView& view) {
    for (std::uint32_t node = 100; node < 100 + kLoadedNodeLimit; ++node) {
      ASSERT_TRUE(slot_for_node(view.slots, node, "Person", "p").has_value());
    }
  });
  EXPECT_EQ(submit_refusal(*session, shared(LoadNodesRequest{{handle_of(*session, 0)}})),
            "loaded view exceeds the 5000 node limit; collapse content before adding more");
}

}  // namespace
}  // namespace no_op_change_tests
}  // namespace tarnel::visual
