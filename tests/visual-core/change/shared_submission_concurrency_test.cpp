/*
 * Races writers against each other and against readers on one session, then checks what everyone
 * saw against a log of the commits. In each round the writers submit from the same stamp, so
 * exactly one may commit and the others must get a revision conflict. Readers poll throughout and
 * store what they saw with its revision. Once all threads are joined, that revision serves as the
 * index into the log, which is why the log must have one entry per revision, in order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/fixture_dir.h"
#include "tests/visual-core/change/change_fixture.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "visual-core/change/view_state.h"
#include "visual-core/shared/shared_publication.h"

namespace tarnel::visual {
namespace shared_submission_concurrency_tests {
namespace {

using namespace change_fixture;

// Eight rounds with one commit each, on top of the initial view, give nine log entries for
// revisions 0 to 8.
constexpr int kWriters = 3;
constexpr int kReaders = 2;
constexpr int kRounds = 8;

// 40 nodes "N" in a chain of "NEXT" relations, as a disk-graph directory: its reads go through
// the storage's read scopes from every thread.
std::shared_ptr<Session> open_chain(const fixtures::FixtureDir& dir) {
  fixtures::DirGraphFixture g;
  for (std::uint32_t i = 0; i < 40; ++i) g.nodes.push_back({"N"});
  // The bound i + 1 < 40 stops at the relation from 38 to 39, so 40 nodes have 39 relations.
  for (std::uint32_t i = 0; i + 1 < 40; ++i) g.edges.push_back({i, i + 1, "NEXT"});
  fixtures::write_dir_graph(dir.path() / "chain", g);
  auto graph = engine::open_graph_path((dir.path() / "chain").string(), {});
  EXPECT_TRUE(graph.has_value()) << (graph ? "" : graph.error().message);
  auto session = session_from_graph(*graph, "chain", 60);
  EXPECT_TRUE(session.has_value());
  return *session;
}

// What the publisher logged of one committed revision.
struct LoggedView {
  // Stays 0 until the commit has returned the stamp, since the revision is not known before then.
  std::uint64_t revision = 0;
  std::vector<SlotEntry> entries;
  std::vector<ViewEdge> edges;
};

// What a reader saw at one revision.
struct Seen {
  std::uint64_t revision = 0;
  std::uint32_t slot_count = 0;
  std::vector<ViewEdge> edges;
  // (slot, node) of every node of a published slice; empty for a view-state report.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> nodes;
  // Tells the final check which fields were filled: link_count for a state report, edges and nodes
  // for a publication.
  bool from_state = false;
  std::uint32_t link_count = 0;
};

TEST(SharedSubmissionConcurrency, OneWriterCommitsPerRoundAndReadersSeeEachLoggedRevision) {
  const fixtures::FixtureDir dir;
  const auto session = open_chain(dir);
  const std::uint32_t type_slot = change_fixture::type_slot(live_view(*session), "N");

  // The publication lock a server holds around each commit and its broadcast.
  std::mutex publication_lock;
  std::vector<LoggedView> log;
  {
    const SharedView initial = live_view(*session);
    // The starting view is logged as revision 0, because readers may look before the first commit.
    log.push_back(LoggedView{0, initial.slots.entries, initial.slots.edges});
  }

  std::atomic<bool> done{false};
  std::atomic<int> reader_faults{0};
  // Sized before the threads start, and each reader appends only to its own element, so no lock is
  // needed here.
  std::vector<std::vector<Seen>> seen(kReaders);
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      std::uint64_t last = 0;
      // Revisions may repeat or rise within one reader but never fall. A commit may land between
      // two of the calls below, so they need not agree on one revision.
      const auto advance = [&](std::uint64_t revision) {
        if (revision < last) ++reader_faults;
        last = revision;
      };
      // Every reader looks at least once, however late it starts.
      do {
        const auto stamp = session_current_stamp(*session);
        if (!stamp) {
          ++reader_faults;
          return;
        }
        advance(std::stoull(stamp->revision));
        const auto publication = session_sync_publication(*session);
        const auto state = session_view_state(*session);
        if (!publication || !state) {
          ++reader_faults;
          return;
        }
        // The publication and the state report are kept as separate records, each under its own
        // revision, because they may describe different views.
        Seen published;
        published.revision = std::stoull(publication->meta.stamp.revision);
        published.slot_count = publication->meta.slice.slot_count;
        published.edges = publication->meta.slice.edges;
        for (const SliceNode& node : publication->meta.slice.nodes) {
          published.nodes.emplace_back(node.slot, node.node_id);
        }
        advance(published.revision);
        Seen reported;
        reported.revision = std::stoull(state->stamp.revision);
        reported.slot_count = state->slot_count;
        reported.from_state = true;
        reported.link_count = state->link_count;
        advance(reported.revision);
        seen[r].push_back(std::move(published));
        seen[r].push_back(std::move(reported));
        std::this_thread::yield();
      } while (!done.load());
    });
  }

  std::vector<int> commits_per_round(kRounds, 0);
  std::atomic<int> wrong_refusals{0};
  for (int round = 0; round < kRounds; ++round) {
    // One barrier per round. The writers using it are joined before the round ends, so it outlives
    // them.
    std::barrier stamped(kWriters);
    std::atomic<int> committed{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, round] {
        // The previous round's writers have all been joined, so no commit can fall between these
        // reads and every writer gets the same stamp.
        const RevisionStamp expected = session_current_stamp(*session).value();
        // Every writer holds the same stamp before any of them submits.
        stamped.arrive_and_wait();
        ExpandRequest expand = expand_of(type_slot);
        // The limit grows with the round, from 2 in round 0 to 16 in round 7.
        expand.limit = static_cast<std::uint32_t>(2 * (round + 1));
        auto change =
            session_submit_shared_request(*session, shared(expand, {expected, std::nullopt}));
        // More than one writer can get past this point, since submitting does not move the live
        // view. The commit decides the winner; a writer that submits after the winner's commit is
        // refused right here.
        if (change) {
          // Held over both the commit and the append, so the log order is the commit order.
          const std::scoped_lock lock(publication_lock);
          // The slots are copied before the change is moved into the commit.
          LoggedView logged{0, change->view.slots.entries, change->view.slots.edges};
          auto published = session_commit_view(*session, std::move(*change));
          if (published) {
            logged.revision = std::stoull(published->publication.meta.stamp.revision);
            log.push_back(std::move(logged));
            ++committed;
            return;
          }
          // A refused commit is put where a refused submit would be, so one check below covers
          // both.
          change = std::unexpected(std::move(published).error());
        }
        const RevisionConflict* conflict = change.error().as_conflict();
        // The conflict must name the very stamp this writer sent.
        if (conflict == nullptr || conflict->code != "revision-conflict" ||
            conflict->expected != expected) {
          ++wrong_refusals;
        }
      });
    }
    for (std::thread& writer : writers) writer.join();
    commits_per_round[round] = committed.load();
  }
  // Set only after the last writers are joined; each reader then finishes the pass it is in.
  done = true;
  for (std::thread& reader : readers) reader.join();

  EXPECT_EQ(reader_faults.load(), 0);
  EXPECT_EQ(wrong_refusals.load(), 0);
  EXPECT_EQ(commits_per_round, std::vector<int>(kRounds, 1));
  ASSERT_EQ(log.size(), static_cast<std::size_t>(kRounds) + 1);
  for (std::size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].revision, i);

  // The refused writers left nothing behind: one checkpoint per logged revision.
  const SharedView final_view = live_view(*session);
  EXPECT_EQ(final_view.revision, static_cast<std::uint64_t>(kRounds));
  ASSERT_EQ(final_view.history.entries.size(), static_cast<std::size_t>(kRounds));
  // The initial view has no checkpoint, so entry 0 leads to revision 1 and entry 7 to revision 8.
  for (std::size_t i = 0; i < final_view.history.entries.size(); ++i) {
    EXPECT_EQ(final_view.history.entries[i].entry.after.revision, std::to_string(i + 1));
  }
  EXPECT_EQ(final_view.slots.entries, log.back().entries);

  for (const std::vector<Seen>& views : seen) {
    EXPECT_FALSE(views.empty());
    for (const Seen& view : views) {
      // Guards the indexing on the next line.
      ASSERT_LT(view.revision, log.size());
      const LoggedView& logged = log[view.revision];
      EXPECT_EQ(view.slot_count, logged.entries.size());
      if (view.from_state) {
        EXPECT_EQ(view.link_count, logged.edges.size());
        continue;
      }
      EXPECT_EQ(view.edges, logged.edges);
      for (const auto& [slot, node] : view.nodes) {
        ASSERT_LT(slot, logged.entries.size());
        // Each published node must sit in the same slot as in the logged view, and that slot must
        // hold a node, not a type or a tombstone.
        const auto* entry = logged.entries[slot].as<SlotEntry::Node>();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->node, node);
      }
    }
  }
}

}  // namespace
}  // namespace shared_submission_concurrency_tests
}  // namespace tarnel::visual
