/*
 * Races eight threads that each try to commit a change built on the same stamp while three readers
 * keep copying the view, and checks that one commit per round wins and that no reader sees a mixed
 * or backward-moving state. The worker threads note what they find in atomic counters, and the
 * expectations on those counters run on the main thread after the joins. Committers are started
 * and joined anew in each round, whereas the readers live across the rounds until the done flag is
 * set.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "visual-core/session/generation.h"
#include "visual-core/session/session.h"
#include "visual-core/change/session_commit.h"

namespace tarnel::visual {
namespace session_concurrency_tests {
namespace {

constexpr int kCommitters = 8;
constexpr int kReaders = 3;
constexpr int kRounds = 10;

// Leaves the view untouched after the one type slot, so it starts with the zero counters that
// view_is_whole demands at revision 0.
std::unique_ptr<Session> make_session() {
  SlotTable table;
  EXPECT_TRUE(slot_for_type(table, "Person").has_value());
  SessionIdentity identity;
  identity.generation = session_generation_new();
  return std::make_unique<Session>(std::move(identity), shared_view_new(std::move(table)));
}

// A committed view is whole when its caption, selection and content revision all come from one
// change: the caption names the committer, the selection repeats it, and both counters moved
// together. The initial view has none of them.
bool view_is_whole(const SharedView& view) {
  if (view.revision == 0) {
    return !view.caption_by && view.selected.empty() && view.content_revision == 0;
  }
  // The size test stands before the index, so an empty selection gives false and not a read past
  // the end.
  return view.caption_by.has_value() && view.selected.size() == 1 &&
         view.selected[0] == ViewReference::type(*view.caption_by) &&
         view.content_revision == view.revision;
}

TEST(SessionConcurrency, OfEightCommitsFromOneStampOneInstallsAndReadersSeeWholeViews) {
  const auto session = make_session();
  std::atomic<int> installed{0};
  std::atomic<int> conflicts{0};
  std::atomic<int> wrong_conflicts{0};
  std::atomic<bool> committers_done{false};
  std::atomic<int> reader_faults{0};

  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      std::uint64_t last_stamp = 0;
      std::uint64_t last_copy = 0;
      while (!committers_done.load()) {
        const auto stamp = session_current_stamp(*session);
        if (!stamp) {
          ++reader_faults;
          return;
        }
        const std::uint64_t revision = std::stoull(stamp->revision);
        // Equal revisions are allowed, since no commit need have landed between two passes; a step
        // back is the fault.
        if (revision < last_stamp) ++reader_faults;
        last_stamp = revision;
        // The stamp and the copy come from separate calls and a commit may land between them, so
        // each is compared with its own predecessor and never with the other.
        const auto copy = session_clone_view(*session);
        if (!copy || copy->revision < last_copy || !view_is_whole(*copy)) ++reader_faults;
        if (copy) last_copy = copy->revision;
        // Readers yield between copies so that the committers are not starved of the lock.
        std::this_thread::yield();
      }
    });
  }

  for (int round = 0; round < kRounds; ++round) {
    // Declared inside the round, the barrier outlives its users because the committers are joined
    // before the body ends.
    std::barrier copied(kCommitters);
    std::vector<std::thread> committers;
    for (int t = 0; t < kCommitters; ++t) {
      // The thread number is captured by value because the loop changes it while threads run;
      // round can go by reference, as the join comes before its next increment.
      committers.emplace_back([&, t] {
        CompletedChange change;
        change.base = session_current_stamp(*session).value();
        change.view = session_clone_view(*session).value();
        // Every committer holds its copy of the same state before any of them commits.
        copied.arrive_and_wait();
        const std::string caption =
            "round-" + std::to_string(round) + "-thread-" + std::to_string(t);
        change.view.revision += 1;
        change.view.content_revision += 1;
        change.view.caption_by = caption;
        change.view.selected = {ViewReference::type(caption)};
        // Copied out first because change is moved into the commit, and the conflict check still
        // needs the base.
        const RevisionStamp base = change.base;
        const auto committed = session_commit_view(*session, std::move(change));
        if (committed) {
          ++installed;
          return;
        }
        ++conflicts;
        const RevisionConflict* conflict = committed.error().as_conflict();
        // A loser must be told both the stamp it began from and the one that beat it: in round 3
        // all start at revision 3, so the conflict must report 4 as actual.
        if (conflict == nullptr || conflict->code != "revision-conflict" ||
            conflict->expected != base ||
            conflict->actual.revision != std::to_string(std::stoull(base.revision) + 1)) {
          ++wrong_conflicts;
        }
      });
    }
    for (auto& thread : committers) thread.join();
  }
  // The readers loop until this is set, so joining them any earlier would never return.
  committers_done.store(true);
  for (auto& thread : readers) thread.join();

  EXPECT_EQ(installed.load(), kRounds);
  // Each round has one winner and seven losers, which makes 10 installs and 70 conflicts.
  EXPECT_EQ(conflicts.load(), kRounds * (kCommitters - 1));
  EXPECT_EQ(wrong_conflicts.load(), 0);
  EXPECT_EQ(reader_faults.load(), 0);
  EXPECT_EQ(session_current_stamp(*session)->revision, std::to_string(kRounds));
  EXPECT_FALSE(session->state().poisoned());
}

}  // namespace
}  // namespace session_concurrency_tests
}  // namespace tarnel::visual
