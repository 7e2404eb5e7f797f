/*
 * Checks the commit step alone, with changes built by hand from the live view and not computed
 * from requests. A commit installs a change when the stamp it was based on is still the current
 * one, in both generation and revision. Otherwise it returns a conflict and the live view keeps
 * what it had.
 */
#include "visual-core/change/session_commit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "visual-core/session/generation.h"

namespace tarnel::visual {
namespace session_commit_tests {
namespace {

// The session has no graph behind it, just a slot table with one type, and starts at revision 0.
std::unique_ptr<Session> make_session() {
  SlotTable table;
  EXPECT_TRUE(slot_for_type(table, "Person").has_value());
  SessionIdentity identity;
  identity.graph = "fixture.trn";
  identity.generation = session_generation_new();
  return std::make_unique<Session>(std::move(identity), shared_view_new(std::move(table)));
}

// A change computed from the live view as it is now: the next revision and its own caption.
CompletedChange change_from_current(const Session& session, std::string caption) {
  CompletedChange change;
  // The base is read before the view is raised, so it names the revision the change started from
  // and the view the one after it.
  change.base = session_current_stamp(session).value();
  change.view = session_clone_view(session).value();
  change.view.revision += 1;
  change.view.content_revision += 1;
  change.view.caption_by = std::move(caption);
  // Reads the caption back from the view, because the parameter has been moved from by now.
  change.published.request_id = "request-" + *change.view.caption_by;
  return change;
}

TEST(SessionCommitView, InstallsAChangeAndHandsBackItsPublication) {
  const auto session = make_session();
  const auto committed = session_commit_view(*session, change_from_current(*session, "name"));
  ASSERT_TRUE(committed.has_value());
  EXPECT_EQ(committed->request_id, std::optional<std::string>("request-name"));
  EXPECT_EQ(session_current_stamp(*session)->revision, "1");
  // The guard gives access to the live view itself, so it is taken after the commit and held to
  // the end of the test.
  const auto guard = session_read_lock(*session).value();
  EXPECT_EQ(guard.view().caption_by, std::optional<std::string>("name"));
  EXPECT_EQ(guard.view().content_revision, 1u);
}

TEST(SessionCommitView, OfTwoChangesFromOneStampOnlyTheFirstInstalls) {
  const auto session = make_session();
  const RevisionStamp old_stamp = session_current_stamp(*session).value();
  // Both changes are computed before either is committed, so both carry revision 0 as their base
  // and 1 as their result.
  CompletedChange first = change_from_current(*session, "first");
  CompletedChange second = change_from_current(*session, "second");

  ASSERT_TRUE(session_commit_view(*session, std::move(first)).has_value());
  const RevisionStamp new_stamp = session_current_stamp(*session).value();
  EXPECT_EQ(new_stamp.revision, "1");

  const auto refused = session_commit_view(*session, std::move(second));
  ASSERT_FALSE(refused.has_value());
  const RevisionConflict* conflict = refused.error().as_conflict();
  ASSERT_NE(conflict, nullptr);
  EXPECT_EQ(conflict->code, "revision-conflict");
  // The conflict holds the losing change's base, revision 0, and the stamp that the first commit
  // left, revision 1.
  EXPECT_EQ(conflict->expected, old_stamp);
  EXPECT_EQ(conflict->actual, new_stamp);
  EXPECT_EQ(core_error_display(refused.error()),
            "shared view changed; refresh and apply the action against the current revision");

  // The refused change must leave nothing behind: the caption is the first one and the counters
  // stand at 1, not 2.
  const auto guard = session_read_lock(*session).value();
  EXPECT_EQ(guard.view().caption_by, std::optional<std::string>("first"));
  EXPECT_EQ(guard.view().revision, 1u);
  EXPECT_EQ(guard.view().content_revision, 1u);
}

TEST(SessionCommitView, RefusesAChangeOfAnotherGeneration) {
  const auto session = make_session();
  CompletedChange change = change_from_current(*session, "name");
  // The revision still matches; the generation alone differs, and that is enough for a refusal.
  change.base.generation += "x";
  const auto refused = session_commit_view(*session, std::move(change));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), CoreErrorKind::Conflict);
  EXPECT_EQ(session_current_stamp(*session)->revision, "0");
}

}  // namespace
}  // namespace session_commit_tests
}  // namespace tarnel::visual
