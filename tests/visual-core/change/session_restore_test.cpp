/*
 * Checks that a bookmark saved from one view can be restored later, or is refused with an exact
 * error and no change to the live view. Each test builds a view, saves it with save, moves the
 * live view on or alters a copy of the bookmark, and then calls session_restore_bookmark. That
 * call only returns a change; the live view moves when the change is committed, so two tests
 * inspect the change without committing it. Sessions opened from a file give durable bookmarks,
 * while those from open_people give bookmarks bound to the one session.
 */
#include "visual-core/change/session_restore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixtures/fixture_dir.h"
#include "tests/visual-core/change/change_fixture.h"
#include "visual-core/bookmark/session_bookmark.h"

namespace tarnel::visual {
namespace session_restore_tests {
namespace {

using namespace change_fixture;

// Opening by path rather than from memory is what makes a bookmark of this session durable.
// Callers declare the directory before the session, so the session is destroyed first and the file
// outlasts it.
std::shared_ptr<Session> open_file(const fixtures::FixtureDir& dir) {
  const std::string bytes = fixtures::write_container(people_graph());
  auto session = session_open_path(dir.write("people.trn", bytes).string(), std::nullopt, 60);
  EXPECT_TRUE(session.has_value()) << (session ? "" : core_error_display(session.error()));
  return *session;
}

// ann, bob and oslo with the relations between them, bob selected, captioned by age.
void explore(Session& session) {
  // Handles carry the session's generation, so it is read from the session in hand and not fixed
  // in the test.
  const std::string g = session.generation();
  // Only node 0 is asked for directly. Nodes 2 and 1 come in as the far ends of relations 0 and 2,
  // which gives three nodes and two relations.
  run(session, LoadEntitiesRequest{{handle_of(session, 0)},
                                   {RelationHandle{g, 0, NodeHandle{g, 0}, NodeHandle{g, 2}},
                                    RelationHandle{g, 2, NodeHandle{g, 0}, NodeHandle{g, 1}}}});
  run(session, CaptionRequest{"age"});
  // The slot of node 1 exists only once the load has been committed, so it is looked up in the
  // live view at this point.
  run(session, HighlightRequest{{node_slot(live_view(session), 1)}, HighlightConcept::Selected});
}

// A failed save is recorded and yields an empty bookmark, so the caller runs on to its own checks
// instead of reading an absent result.
Bookmark save(const Session& session) {
  auto saved = session_save_bookmark(session, SaveView{}, std::nullopt);
  EXPECT_TRUE(saved.has_value()) << (saved ? "" : core_error_display(saved.error()));
  return saved ? saved->bookmark : Bookmark{};
}

// Returns node numbers in slot order and skips slots that hold types. Comparing two results
// therefore checks the slot order as well as the set of nodes.
std::vector<std::uint32_t> loaded_nodes(const SharedView& view) {
  std::vector<std::uint32_t> nodes;
  for (const SlotEntry& entry : view.slots.entries) {
    if (const auto* node = entry.as<SlotEntry::Node>()) nodes.push_back(node->node);
  }
  return nodes;
}

// Edges marked meta are left out, so only relations between loaded nodes are compared. The order
// is that of the view's edge list.
std::vector<std::optional<std::uint32_t>> loaded_edges(const SharedView& view) {
  std::vector<std::optional<std::uint32_t>> edges;
  for (const ViewEdge& edge : view.slots.edges) {
    if (!edge.meta) edges.push_back(edge.edge_id);
  }
  return edges;
}

// Returns the error text and checks on the way that the refused restore left the live revision
// alone. An unexpected success returns a marker text, so the caller's comparison fails readably
// without touching an error that is not there.
std::string restore_refusal(const Session& session, const Bookmark& bookmark,
                            std::optional<RevisionStamp> expected = std::nullopt) {
  const std::uint64_t revision = live_view(session).revision;
  auto change = session_restore_bookmark(session, bookmark, std::nullopt, expected, std::nullopt);
  EXPECT_FALSE(change.has_value());
  EXPECT_EQ(live_view(session).revision, revision);
  return change ? std::string("(restored)") : core_error_display(change.error());
}

TEST(SessionRestoreBookmark, RestoresADurableViewWholeAndNamesIt) {
  const fixtures::FixtureDir dir;
  const auto session = open_file(dir);
  explore(*session);
  const SharedView saved_view = live_view(*session);
  const Bookmark bookmark = save(*session);
  ASSERT_TRUE(bookmark.source.is_durable());
  // The view is emptied and the caption cleared, so the nodes and the "age" caption seen after the
  // restore can only have come from the bookmark.
  run(*session, ResetRequest{});
  run(*session, CaptionRequest{std::nullopt});

  const SharedView before = live_view(*session);
  // The expected stamp is that of the view about to be replaced, not of the view that was saved.
  auto change = session_restore_bookmark(
      *session, bookmark, SavedViewRequest{"walk", SavedViewStorage::Durable},
      RevisionStamp{session->generation(), std::to_string(before.revision)}, "req-1");
  ASSERT_TRUE(change.has_value()) << core_error_display(change.error());
  EXPECT_TRUE(change->published.restored);
  EXPECT_TRUE(change->published.publication.restored);
  EXPECT_EQ(change->published.request_id, "req-1");
  EXPECT_NE(change->published.outcome.as<ReplacedViewOutcome>(), nullptr);
  commit(*session, std::move(*change));

  const SharedView restored = live_view(*session);
  // A restore is a new revision, not a return to the old number. Three commits in explore and two
  // more here bring the session from 0 to 5, so the restore lands on 6.
  EXPECT_EQ(restored.revision, before.revision + 1);
  EXPECT_EQ(loaded_nodes(restored), loaded_nodes(saved_view));
  EXPECT_EQ(loaded_edges(restored), loaded_edges(saved_view));
  EXPECT_EQ(restored.caption_by, "age");
  EXPECT_EQ(restored.selected, saved_view.selected);
  EXPECT_EQ(restored.subset.counts.visible_nodes, 3u);
  ASSERT_TRUE(restored.saved_view.has_value());
  EXPECT_EQ(restored.saved_view->name, "walk");
  EXPECT_EQ(restored.saved_view->storage, SavedViewStorage::Durable);
  EXPECT_FALSE(restored.saved_view->dirty);
  // The history continues, with the restore as its newest checkpoint.
  ASSERT_EQ(restored.history.entries.size(), before.history.entries.size() + 1);
  // The checkpoint takes its label from the name given in the restore request.
  const HistoryAction& action = restored.history.entries.back().entry.action;
  EXPECT_EQ(action.kind, "restore-bookmark");
  EXPECT_EQ(action.label, "walk");
}

TEST(SessionRestoreBookmark, ASessionOnlyBookmarkRestoresOnlyInItsSession) {
  const auto session = open_people();
  explore(*session);
  const Bookmark bookmark = save(*session);
  ASSERT_FALSE(bookmark.source.is_durable());
  const SharedView saved_view = live_view(*session);
  run(*session, ResetRequest{});
  // No expected stamp is given, so the reset made since the save does not stand in the way.
  auto change =
      session_restore_bookmark(*session, bookmark, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(change.has_value()) << core_error_display(change.error());
  EXPECT_EQ(loaded_nodes(change->view), loaded_nodes(saved_view));
  EXPECT_FALSE(change->view.saved_view.has_value());

  // Both sessions hold the same graph, so the refusal rests on the session's identity and not on
  // its data.
  const auto other = open_people();
  EXPECT_EQ(restore_refusal(*other, bookmark),
            "session-only bookmark belongs to another session and is lost on close");
}

TEST(SessionRestoreBookmark, ADurableBookmarkNeedsTheSameSource) {
  const fixtures::FixtureDir dir;
  const auto session = open_file(dir);
  explore(*session);
  const Bookmark bookmark = save(*session);

  const auto bytes = open_people();
  EXPECT_EQ(restore_refusal(*bytes, bookmark), "this session has no verified path provenance");
  // A stale stamp is refused before the source is looked at.
  const auto stale = session_restore_bookmark(
      *bytes, bookmark, std::nullopt, RevisionStamp{bytes->generation(), "5"}, std::nullopt);
  // This session is at revision 0 and would also fail on provenance, as just seen. Getting a
  // conflict for revision "5" shows that the stamp is compared first.
  ASSERT_FALSE(stale.has_value());
  ASSERT_NE(stale.error().as_conflict(), nullptr);

  // Engine version and fingerprint are altered one at a time in separate copies. Either mismatch
  // alone is enough, and both give the same message.
  Bookmark other_engine = bookmark;
  std::get<BookmarkSource::Durable>(other_engine.source.origin).source.engine_version = "0.0.1";
  EXPECT_EQ(restore_refusal(*session, other_engine),
            "bookmark source fingerprint does not match the loaded graph");
  Bookmark other_bytes = bookmark;
  std::get<BookmarkSource::Durable>(other_bytes.source.origin).source.fingerprint =
      std::string(64, '0');
  EXPECT_EQ(restore_refusal(*session, other_bytes),
            "bookmark source fingerprint does not match the loaded graph");
}

TEST(SessionRestoreBookmark, RelationsMustResolveExactly) {
  const fixtures::FixtureDir dir;
  const auto session = open_file(dir);
  explore(*session);
  const Bookmark bookmark = save(*session);
  // The edits below index relations 0 and 1 and member 2, and take 3 as the first ordinal past the
  // members, so these counts must hold first.
  ASSERT_EQ(bookmark.relations.size(), 2u);
  ASSERT_EQ(bookmark.members.size(), 3u);

  struct Case {
    std::string name;
    void (*edit)(Bookmark&);
    std::string error;
  };
  // Each edit breaks one rule. The first three keep an edge id that still exists, so the error
  // says the relation changed; id 99 is in no relation, so there the error says it no longer
  // exists.
  const Case cases[] = {
      {"a reversed edge",
       [](Bookmark& b) { std::swap(b.relations[0].source_member, b.relations[0].target_member); },
       "bookmark relation identity, endpoints or attributes changed"},
      {"another type name", [](Bookmark& b) { b.relations[0].name = "KNOWS"; },
       "bookmark relation identity, endpoints or attributes changed"},
      {"other attributes",
       [](Bookmark& b) { b.relations[1].attributes_sha256 = std::string(64, 'f'); },
       "bookmark relation identity, endpoints or attributes changed"},
      {"one edge id twice", [](Bookmark& b) { b.relations.push_back(b.relations[0]); },
       "bookmark repeats a source relation"},
      {"an ordinal out of range", [](Bookmark& b) { b.relations[1].target_member = 3; },
       "bookmark relation endpoint is out of range"},
      {"an edge the graph lacks", [](Bookmark& b) { b.relations[1].edge_id = 99; },
       "bookmark relation no longer exists"},
      {"a member the graph lacks",
       [](Bookmark& b) {
         std::get<BookmarkMember::Key>(b.members[2].member).key = TypedValue::int64("77");
       },
       "bookmark source member is absent"},
      {"one derived field twice",
       [](Bookmark& b) {
         b.derived.push_back(BookmarkDerivedField{"calc-x", "in", "1", {}});
         b.derived.push_back(BookmarkDerivedField{"calc-x", "in", "1", {}});
       },
       "bookmark repeats a derived field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps the edits from piling up. The session can be shared because
    // restore_refusal checks that its revision has not moved.
    Bookmark edited = bookmark;
    c.edit(edited);
    EXPECT_EQ(restore_refusal(*session, edited), c.error);
  }
}

TEST(SessionRestoreBookmark, ARestoreKeepsTheLayoutItBrings) {
  const auto session = open_people();
  explore(*session);
  // Places a made-up layout straight into the view, so the expected points are known exactly and
  // no kernel has to run.
  install(*session, [](SharedView& view) {
    ServerLayout layout;
    layout.meta.kernel_requested = LayoutKernel::Radial;
    layout.meta.kernel_chosen = LayoutKernel::Radial;
    layout.meta.slot_count = view.slots.next_slot;
    layout.meta.live_count = view.slots.next_slot;
    // Two floats per slot, type slots included: slot 3 gets (3, -3). With two types and three
    // nodes that makes five slots and ten floats.
    for (std::uint32_t slot = 0; slot < view.slots.next_slot; ++slot) {
      layout.points.push_back(static_cast<float>(slot));
      layout.points.push_back(-static_cast<float>(slot));
    }
    view.layout = layout;
    view.layout_kernel = LayoutKernel::Radial;
  });
  const SharedView saved_view = live_view(*session);
  const Bookmark bookmark = save(*session);
  EXPECT_EQ(bookmark.layout.kernel_chosen, LayoutKernel::Radial);
  run(*session, ResetRequest{});
  // The reset drops the layout, so the points found below must have been carried by the bookmark.
  EXPECT_FALSE(live_view(*session).layout.has_value());

  auto change =
      session_restore_bookmark(*session, bookmark, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(change.has_value()) << core_error_display(change.error());
  EXPECT_EQ(change->view.layout_kernel, LayoutKernel::Radial);
  ASSERT_TRUE(change->view.layout.has_value());
  EXPECT_EQ(change->view.layout->points, saved_view.layout->points);
  // The points must also be in the publication, not just in the view.
  EXPECT_EQ(change->published.publication.points, saved_view.layout->points);
}

}  // namespace
}  // namespace session_restore_tests
}  // namespace tarnel::visual
