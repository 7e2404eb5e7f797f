/*
 * Exercises the changes around saved views: marking the live view as saved, clearing that marker,
 * and recovering a checkpoint from the history. Saving takes two steps, since the bookmark is
 * captured first and the marker is applied later by a change of its own, so the live view may move
 * in between. Like other changes, these are computed against the session and take effect when
 * committed. Several tests therefore compute many changes from one unchanged view and look at the
 * result without committing it.
 */
#include "visual-core/change/saved_view_changes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/visual-core/change/change_fixture.h"

namespace tarnel::visual {
namespace saved_view_changes_tests {
namespace {

using namespace change_fixture;

const SavedViewRequest kWalk{"walk", SavedViewStorage::Session};

// ann and bob loaded, bob selected.
std::shared_ptr<Session> people_explored() {
  // The load makes revision 1 and the highlight revision 2; the checkpoint ids worked out in the
  // tests below build on that.
  auto session = open_people();
  run(*session, LoadNodesRequest{{handle_of(*session, 0), handle_of(*session, 1)}});
  run(*session, HighlightRequest{{node_slot(live_view(*session), 1)}, HighlightConcept::Selected});
  return session;
}

// Captures the view but does not mark it; the session is const here and its marker stays as it
// was.
SavedBookmark save(const Session& session) {
  auto saved = session_save_bookmark(session, SaveView{}, std::nullopt);
  EXPECT_TRUE(saved.has_value()) << (saved ? "" : core_error_display(saved.error()));
  return saved ? std::move(*saved) : SavedBookmark{};
}

TEST(SessionMarkBookmarkSaved, NamesTheViewItWasCapturedFrom) {
  const auto session = people_explored();
  const SavedBookmark saved = save(*session);
  // The bookmark is passed in whole because the marker takes its content revision and selection
  // from the capture.
  auto change = session_mark_bookmark_saved(*session, kWalk, saved, std::nullopt, "req-7");
  ASSERT_TRUE(change.has_value()) << core_error_display(change.error());
  // Marking is not a restore, and both the change and its publication must say so.
  EXPECT_FALSE(change->published.restored);
  EXPECT_FALSE(change->published.publication.restored);
  EXPECT_EQ(change->published.request_id, "req-7");
  commit(*session, std::move(*change));
  const SharedView view = live_view(*session);
  ASSERT_TRUE(view.saved_view.has_value());
  EXPECT_EQ(*view.saved_view, (SavedViewMarker{"walk", SavedViewStorage::Session,
                                               saved.content_revision, saved.selected, false}));
  // The bookmark holds the content revision as decimal text and the view holds it as a number.
  // They still agree after the commit, so applying the marker does not itself count as a content
  // change.
  EXPECT_EQ(view.content_revision, std::stoull(saved.content_revision));
}

TEST(SessionMarkBookmarkSaved, AViewChangedSinceTheCaptureIsNotMarked) {
  const auto session = people_explored();
  const SavedBookmark saved = save(*session);
  // Another client loads more while the bookmark is written.
  run(*session, LoadNodesRequest{{handle_of(*session, 2)}});
  // No expected stamp is given, so the conflict comes from comparing the bookmark with the live
  // view. It has its own code, "saved-content-conflict", unlike the "revision-conflict" of a
  // commit with a stale base.
  const auto refused = session_mark_bookmark_saved(*session, kWalk, saved, std::nullopt, {});
  ASSERT_FALSE(refused.has_value());
  const RevisionConflict* conflict = refused.error().as_conflict();
  ASSERT_NE(conflict, nullptr);
  EXPECT_EQ(conflict->code, "saved-content-conflict");
  EXPECT_EQ(conflict->message,
            "bookmark was saved, but the live exploration changed; its saved marker was not "
            "applied");
  // The conflict names the stamp of the capture and the stamp of now, not one supplied by the
  // caller.
  EXPECT_EQ(conflict->expected, saved.stamp);
  EXPECT_EQ(conflict->actual, session_current_stamp(*session).value());

  const std::uint64_t revision = live_view(*session).revision;
  // The marker was never applied, yet clearing it completes and moves the revision by one like any
  // other change.
  auto cleared = session_clear_saved_marker(*session, kWalk, std::nullopt, {});
  ASSERT_TRUE(cleared.has_value()) << core_error_display(cleared.error());
  EXPECT_FALSE(cleared->published.restored);
  commit(*session, std::move(*cleared));
  EXPECT_FALSE(live_view(*session).saved_view.has_value());
  EXPECT_EQ(live_view(*session).revision, revision + 1);
}

TEST(SessionClearSavedMarker, RemovesOnlyTheMarkerOfThatView) {
  const auto session = people_explored();
  commit(*session, session_mark_bookmark_saved(*session, kWalk, save(*session), {}, {}).value());
  const SharedView marked = live_view(*session);

  struct Case {
    std::string name;
    SavedViewRequest named;
    bool kept;
  };
  // Name and storage must both match for the marker to go; the first two cases differ from it in
  // one of them.
  const Case cases[] = {
      {"another name", {"run", SavedViewStorage::Session}, true},
      {"another storage", {"walk", SavedViewStorage::Durable}, true},
      {"the marked view", kWalk, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The changes are not committed, so each case starts from the same marked view and gives the
    // same next revision.
    auto change = session_clear_saved_marker(*session, c.named, std::nullopt, {});
    ASSERT_TRUE(change.has_value()) << core_error_display(change.error());
    EXPECT_EQ(change->view.revision, marked.revision + 1);
    // A request that names another view is not refused; it completes with the marker left in
    // place.
    EXPECT_EQ(change->view.saved_view.has_value(), c.kept);
    EXPECT_EQ(change->view.content_revision, marked.content_revision);
  }
}

TEST(SavedViewNames, MustHoldOneTo128BytesOfText) {
  const auto session = people_explored();
  const SavedBookmark saved = save(*session);
  struct Case {
    std::string name;
    bool accepted;
  };
  // A single space is one byte long but is refused as blank, while a name with blanks around its
  // text is accepted.
  const Case cases[] = {
      {" ", false},         {std::string(129, 'n'), false},
      {"", false},          {std::string(128, 'n'), true},
      {"  padded  ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SavedViewRequest named{c.name, SavedViewStorage::Durable};
    // Nothing is committed in the loop, so the capture keeps matching the live content and the
    // name alone decides the outcome.
    const auto marked = session_mark_bookmark_saved(*session, named, saved, std::nullopt, {});
    const auto cleared = session_clear_saved_marker(*session, named, std::nullopt, {});
    EXPECT_EQ(marked.has_value(), c.accepted);
    EXPECT_EQ(cleared.has_value(), c.accepted);
    if (c.accepted) {
      // The name is stored as given: "  padded  " keeps its blanks.
      EXPECT_EQ(marked->view.saved_view->name, c.name);
    } else {
      EXPECT_EQ(core_error_display(marked.error()), "bookmark name must contain 1–128 bytes");
      EXPECT_EQ(core_error_display(cleared.error()), "bookmark name must contain 1–128 bytes");
    }
  }
}

TEST(SessionRecoverCheckpoint, RefusesAnIdTheHistoryNoLongerHolds) {
  const auto session = people_explored();
  // A checkpoint's id is the revision its change started from. The setup ends at 2, so these
  // captions start from 2 to 23.
  for (int i = 0; i < 22; ++i) run(*session, CaptionRequest{"c" + std::to_string(i)});
  const SharedView view = live_view(*session);
  // Twenty kept and three evicted make 23 checkpoints: the 22 captions and one from the setup,
  // although the setup made two changes. The oldest id left is therefore "4".
  ASSERT_EQ(view.history.entries.size(), 20u);
  ASSERT_EQ(view.history.evicted_count, 3u);
  // "3" is the last id to have been evicted, "999" lies beyond the newest, and an empty id names
  // nothing.
  for (const std::string id : {"1", "3", "999", ""}) {
    SCOPED_TRACE(id);
    const auto refused = session_recover_checkpoint(*session, id, std::nullopt, {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(core_error_display(refused.error()),
              "recovery checkpoint is no longer available; inspect oldest_available");
  }
  EXPECT_EQ(live_view(*session).revision, view.revision);
  // The oldest entry still held can be recovered, so the refusals above are not off by one.
  EXPECT_TRUE(
      session_recover_checkpoint(*session, view.history.entries.front().entry.id, std::nullopt, {})
          .has_value());
}

TEST(SessionRecoverCheckpoint, PutsTheCheckpointBackAsAnUndoableRestore) {
  const auto session = people_explored();
  const SharedView explored = live_view(*session);
  commit(*session, session_mark_bookmark_saved(*session, kWalk, save(*session), {}, {}).value());
  run(*session, CaptionRequest{"age"});
  // The setup ends at revision 2, the mark makes 3, the caption 4 and the collapse 5. The
  // caption's checkpoint is thus "3", the recovery becomes revision 6 and its own checkpoint is
  // "5".
  run(*session, CollapseRequest{{node_slot(explored, 0)}});
  const SharedView collapsed = live_view(*session);
  // The marker survives the caption and the collapse, so its absence after the recovery is the
  // recovery's doing.
  ASSERT_TRUE(collapsed.saved_view.has_value());

  // The caption change started from the explored and marked view.
  const std::string id = collapsed.history.entries[collapsed.history.entries.size() - 2].entry.id;
  auto change = session_recover_checkpoint(*session, id, std::nullopt, "undo-1");
  ASSERT_TRUE(change.has_value()) << core_error_display(change.error());
  EXPECT_TRUE(change->published.restored);
  EXPECT_TRUE(change->published.publication.restored);
  commit(*session, std::move(*change));

  const SharedView recovered = live_view(*session);
  // Recovering goes forward to a new revision and does not return to the old number, so stamps
  // taken earlier stay stale.
  EXPECT_EQ(recovered.revision, collapsed.revision + 1);
  EXPECT_EQ(recovered.slots, explored.slots);
  EXPECT_EQ(recovered.caption_by, std::nullopt);
  EXPECT_EQ(recovered.selected, explored.selected);
  // The checkpointed view was marked as saved, but the marker is not brought back with it.
  EXPECT_FALSE(recovered.saved_view.has_value());
  const HistoryEntry& entry = recovered.history.entries.back().entry;
  EXPECT_EQ(entry.action.kind, "restore-history");
  EXPECT_EQ(entry.action.label, id);
  EXPECT_EQ(entry.id, std::to_string(collapsed.revision));

  // The recovery is itself a checkpoint: undoing it brings the collapsed view back.
  auto undo = session_recover_checkpoint(*session, entry.id, std::nullopt, {});
  ASSERT_TRUE(undo.has_value()) << core_error_display(undo.error());
  // This second recovery is checked on the computed view and is not committed.
  EXPECT_EQ(undo->view.slots, collapsed.slots);
  EXPECT_EQ(undo->view.caption_by, "age");
}

TEST(SessionRecoverCheckpoint, AStaleStampIsRefused) {
  const auto session = people_explored();
  const SharedView view = live_view(*session);
  // The id is one the history still holds, so the stamp is the reason for the refusal: it says
  // revision 0 and the session is at 2.
  const auto refused = session_recover_checkpoint(*session, view.history.entries.front().entry.id,
                                                  RevisionStamp{session->generation(), "0"}, {});
  ASSERT_FALSE(refused.has_value());
  // A stale stamp gives a conflict, which a caller can tell apart from the error text for a
  // checkpoint that is gone.
  EXPECT_NE(refused.error().as_conflict(), nullptr);
}

}  // namespace
}  // namespace saved_view_changes_tests
}  // namespace tarnel::visual
