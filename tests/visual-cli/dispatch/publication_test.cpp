/*
 * Follows a shared request from submission to the browsers: a change is prepared against a
 * revision, committed under the publication lock and broadcast as a group of frames. The tests
 * watch both ends, the session's current stamp and a receiver subscribed to `state.updates`, to
 * tell what was committed from what was merely answered. They also cover saved-view markers, which
 * travel the same broadcast, a lock poisoned by an exception, and failed background tasks. The
 * last test races publishers against new subscribers to show that a snapshot and the updates after
 * it join without gap or overlap.
 */
#include "visual-cli/dispatch/publication.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/fixtures/fixture_dir.h"
#include "tests/visual-cli/dispatch/dispatch_fixture.h"
#include "tests/visual-cli/server/fixture_graphs.h"
#include "visual-cli/dispatch/dispatch.h"
#include "visual-cli/server/blocking_pool.h"
#include "visual-cli/ws/subscribe_and_sync.h"
#include "visual-core/bookmark/session_bookmark.h"
#include "visual-core/change/saved_view_changes.h"
#include "visual-core/change/session_commit.h"
#include "visual-core/change/shared_submission.h"
#include "visual-core/protocol/frame.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"
#include "visual-core/shared/shared_publication.h"

namespace tarnel::server {
namespace publication_test {
namespace {

using namespace dispatch_fixture;
using visual::MessageType;

// Takes exactly the length the header states, starting after the fixed-size header. The frame must
// be at least that long, as nothing is checked here.
std::string payload_of(const visual::Frame& frame) {
  const visual::FrameHeader header = visual::frame_header(frame);
  return std::string(reinterpret_cast<const char*>(frame.data()) + visual::kHeaderBytes,
                     header.payload_length);
}

TEST(DispatchSharedRequest, RefusesARequestIdOver128BytesBeforeAnyWork) {
  const AppState state = small_state();
  BroadcastReceiver receiver = state.updates.subscribe();
  // A change and a read meet the same refusal.
  const std::vector<visual::Request::Kind> kinds = {density(0.5f),
                                                    visual::PropertyStatsRequest{"City"}};
  for (const visual::Request::Kind& kind : kinds) {
    SCOPED_TRACE(kind.index());
    // One byte over the limit. The revision staying at 0 and the empty channel show that the
    // change was refused before it could commit.
    const auto refused = dispatch_wait(state, request_of(kind), with_id(std::string(129, 'x')));
    ASSERT_FALSE(refused.has_value());
    ASSERT_NE(refused.error().as_core(), nullptr);
    EXPECT_EQ(api_error_display(refused.error()), "request_id exceeds 128 bytes");
    EXPECT_EQ(receiver.try_recv().kind, BroadcastEvent::Kind::Empty);
    EXPECT_EQ(visual::session_current_stamp(*state.session).value().revision, "0");
  }
  // Exactly 128 bytes is still accepted and comes back unaltered, which fixes the limit as
  // inclusive.
  for (const visual::Request::Kind& kind : kinds) {
    SCOPED_TRACE(kind.index());
    const auto accepted = dispatch_wait(state, request_of(kind), with_id(std::string(128, 'x')));
    ASSERT_TRUE(accepted.has_value()) << error_text(accepted);
    EXPECT_EQ(accepted->request_id, std::string(128, 'x'));
  }
}

TEST(DispatchSharedRequest, AnswersAPlainCypherQueryPrivatelyAndPublishesItAsAGraph) {
  const AppState state = small_state();
  BroadcastReceiver receiver = state.updates.subscribe();
  visual::CypherRequest query;
  query.query = "MATCH (n:City) RETURN n";
  const auto table = dispatch_wait(state, request_of(query), with_id("q1"));
  ASSERT_TRUE(table.has_value()) << error_text(table);
  // A table goes to the caller alone: no stamp, no broadcast, and the revision stays at 0.
  EXPECT_FALSE(table->published);
  EXPECT_FALSE(table->stamp.has_value());
  EXPECT_NE(table->reply.as<visual::QueryTable>(), nullptr);
  EXPECT_EQ(table->request_id, "q1");
  EXPECT_EQ(receiver.try_recv().kind, BroadcastEvent::Kind::Empty);
  EXPECT_EQ(visual::session_current_stamp(*state.session).value().revision, "0");

  // The same query, now asked for as a graph, changes the shared view: it commits revision 1 and
  // sends one item.
  query.as_graph = true;
  const auto graph = dispatch_wait(state, request_of(query), with_id("g1"));
  ASSERT_TRUE(graph.has_value()) << error_text(graph);
  EXPECT_TRUE(graph->published);
  ASSERT_TRUE(graph->stamp.has_value());
  EXPECT_EQ(graph->stamp->revision, "1");
  BroadcastEvent event = receiver.try_recv();
  ASSERT_EQ(event.kind, BroadcastEvent::Kind::Item);
  // The first frame of a published group is the update record, which names the request and the
  // revision it produced; the checks search its payload as text.
  const visual::FrameHeader header = visual::frame_header(event.item->front());
  EXPECT_EQ(header.message_type, static_cast<std::uint32_t>(MessageType::SharedUpdate));
  const std::string record = payload_of(event.item->front());
  EXPECT_NE(record.find("\"request_id\":\"g1\""), std::string::npos);
  EXPECT_NE(record.find("\"revision\":\"1\""), std::string::npos);
  EXPECT_EQ(receiver.try_recv().kind, BroadcastEvent::Kind::Empty);
}

TEST(DispatchSharedRequest, OfTwoChangesPreparedFromOneRevisionOnlyTheFirstCommits) {
  const AppState state = small_state();
  BroadcastReceiver receiver = state.updates.subscribe();
  const visual::RevisionStamp base = visual::session_current_stamp(*state.session).value();
  // Both changes are prepared before either is published, so both rest on `base`. Going through
  // `dispatch_wait` would commit the first before the second was prepared.
  auto first = visual::session_submit_shared_request(
      *state.session, visual::SharedRequest{request_of(density(0.25f)), {}});
  auto second = visual::session_submit_shared_request(
      *state.session, visual::SharedRequest{request_of(density(0.75f)), {}});
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  const auto committed = publish_prepared_change(state, std::move(first));
  ASSERT_TRUE(committed.has_value()) << error_text(committed);
  const auto refused = publish_prepared_change(state, std::move(second));
  ASSERT_FALSE(refused.has_value());
  // The conflict names both sides: the revision the change was prepared from and the one the first
  // commit produced.
  const visual::RevisionConflict* conflict = refused.error().as_core()->as_conflict();
  ASSERT_NE(conflict, nullptr);
  EXPECT_EQ(conflict->expected, base);
  EXPECT_EQ(conflict->actual, *committed->stamp);
  // One item for two attempts: the refused change must not reach subscribers.
  EXPECT_EQ(receiver.try_recv().kind, BroadcastEvent::Kind::Item);
  EXPECT_EQ(receiver.try_recv().kind, BroadcastEvent::Kind::Empty);

  // A stale expected stamp is refused before anything is prepared.
  visual::MutationOptions stale;
  stale.expected = base;
  const auto stale_result = dispatch_wait(state, request_of(density(0.5f)), stale);
  ASSERT_FALSE(stale_result.has_value());
  EXPECT_NE(stale_result.error().as_core()->as_conflict(), nullptr);
}

TEST(DispatchSharedRequest, CommitsWithNoReceiverAttached) {
  const AppState state = small_state();
  // An item delivered to no receiver is not a failure; the commit stands and its stamp is the
  // session's current one.
  const auto result = dispatch_wait(state, request_of(density(0.5f)));
  ASSERT_TRUE(result.has_value()) << error_text(result);
  EXPECT_EQ(visual::session_current_stamp(*state.session).value(), *result->stamp);
}

TEST(PublicationGuard, AnExceptionThroughAHeldGuardPoisonsEveryLaterPublication) {
  const AppState state = small_state();
  try {
    // The guard lives inside the try block, so the exception destroys it during unwinding, and
    // that is what poisons the lock. Released in the normal way, it would leave the lock usable.
    auto guard = PublicationGuard::acquire(*state.publication_lock);
    ASSERT_TRUE(guard.has_value());
    throw std::runtime_error("encoder fault");
  } catch (const std::runtime_error&) {
  }
  // Taken after the fault and compared at the end, to show that none of the refused calls moved
  // the revision.
  const visual::RevisionStamp before = visual::session_current_stamp(*state.session).value();
  const auto published = dispatch_wait(state, request_of(density(0.5f)));
  ASSERT_FALSE(published.has_value());
  ASSERT_NE(published.error().as_internal(), nullptr);
  EXPECT_EQ(*published.error().as_internal(), "shared publication lock is poisoned");

  const visual::SavedViewRequest named{"walk", visual::SavedViewStorage::Session};
  // Had the marker been published, `error_text` would return "(success)" and the comparison would
  // fail.
  EXPECT_EQ(error_text(publish_view_marker(state, named, std::nullopt)),
            "shared publication lock is poisoned");
  // Syncing takes the same lock, so a new subscriber is turned away as well instead of being given
  // a snapshot.
  const auto sync = subscribe_and_sync(state);
  ASSERT_FALSE(sync.has_value());
  EXPECT_EQ(sync.error(), "shared publication lock is poisoned");
  EXPECT_EQ(visual::session_current_stamp(*state.session).value(), before);
}

TEST(PublishSavedView, MarksTheViewItWasCapturedFrom) {
  const AppState state = small_state();
  BroadcastReceiver receiver = state.updates.subscribe();
  // The capture records the stamp of the view it was taken from. Nothing changes before the
  // publication, so the stamps agree and the marker is applied.
  const auto saved =
      visual::session_save_bookmark(*state.session, visual::SaveView{}, std::nullopt);
  ASSERT_TRUE(saved.has_value());
  const visual::SavedViewRequest named{"walk", visual::SavedViewStorage::Session};
  const auto result = publish_saved_view(state, named, *saved, "s1");
  ASSERT_TRUE(result.has_value()) << error_text(result);
  EXPECT_TRUE(result->published);
  EXPECT_EQ(result->request_id, "s1");
  ASSERT_TRUE(result->publication.has_value());
  ASSERT_TRUE(result->publication->meta.saved_view.has_value());
  EXPECT_EQ(result->publication->meta.saved_view->name, "walk");
  EXPECT_EQ(receiver.try_recv().kind, BroadcastEvent::Kind::Item);
}

TEST(PublishSavedView, AViewChangedSinceTheCapturePublishesTheClearingAndReportsTheConflict) {
  const AppState state = small_state();
  const visual::SavedViewRequest named{"walk", visual::SavedViewStorage::Session};
  // The view is marked "walk" first, then saved again after another client changed it.
  const auto first =
      visual::session_save_bookmark(*state.session, visual::SaveView{}, std::nullopt);
  ASSERT_TRUE(publish_saved_view(state, named, *first, std::nullopt).has_value());
  const auto saved =
      visual::session_save_bookmark(*state.session, visual::SaveView{}, std::nullopt);
  ASSERT_TRUE(saved.has_value());
  // This change moves the live view past the stamp held in `saved`, so marking it "walk" would now
  // claim content that was never saved.
  ASSERT_TRUE(dispatch_wait(state, request_of(density(0.5f))).has_value());
  // Subscribed only after the setup, so that the first marker and the density change do not count
  // as items below.
  BroadcastReceiver receiver = state.updates.subscribe();

  // The call does two things at once: it returns an error to the caller and still publishes, under
  // the caller's request id, that the marker is cleared.
  const auto result = publish_saved_view(state, named, *saved, "s2");
  ASSERT_FALSE(result.has_value());
  const visual::RevisionConflict* conflict = result.error().as_core()->as_conflict();
  ASSERT_NE(conflict, nullptr);
  EXPECT_EQ(conflict->code, "saved-content-conflict");
  EXPECT_EQ(conflict->message,
            "bookmark was saved, but the live exploration changed; its saved marker was not "
            "applied");
  // Expected is the stamp captured with the bookmark; actual is the live stamp after the clearing
  // was published.
  EXPECT_EQ(conflict->expected, saved->stamp);
  EXPECT_EQ(conflict->actual, visual::session_current_stamp(*state.session).value());

  // Exactly one clearing reached the browsers, and the marker is gone.
  BroadcastEvent event = receiver.try_recv();
  ASSERT_EQ(event.kind, BroadcastEvent::Kind::Item);
  const std::string record = payload_of(event.item->front());
  EXPECT_NE(record.find("\"saved_view\":null"), std::string::npos) << record.substr(0, 400);
  EXPECT_NE(record.find("\"request_id\":\"s2\""), std::string::npos);
  EXPECT_EQ(receiver.try_recv().kind, BroadcastEvent::Kind::Empty);
}

TEST(PublishViewMarker, ClearsTheMarkerOfADeletedViewForEveryBrowser) {
  const AppState state = small_state();
  const visual::SavedViewRequest named{"walk", visual::SavedViewStorage::Session};
  const auto saved =
      visual::session_save_bookmark(*state.session, visual::SaveView{}, std::nullopt);
  ASSERT_TRUE(publish_saved_view(state, named, *saved, std::nullopt).has_value());
  // Subscribed after the marker was set, so the single item read below is its clearing.
  BroadcastReceiver receiver = state.updates.subscribe();
  const auto result = publish_view_marker(state, named, "d1");
  ASSERT_TRUE(result.has_value()) << error_text(result);
  // The publication is present but its `saved_view` is empty, which is how browsers learn that the
  // marker is gone.
  EXPECT_FALSE(result->publication->meta.saved_view.has_value());
  EXPECT_EQ(receiver.try_recv().kind, BroadcastEvent::Kind::Item);
}

// Both errors are built by `CoreError::request`, so their text alone tells them apart: the
// poisoned-lock message becomes an internal error, while an ordinary refusal stays a core error
// with its message intact. Rewording that message in one place would break the match.
TEST(ApiErrorFromCore, AnswersAPoisonedSessionLockAsInternal) {
  const ApiError poisoned =
      api_error_from_core(visual::CoreError::request("shared state lock poisoned"));
  ASSERT_NE(poisoned.as_internal(), nullptr);
  EXPECT_EQ(*poisoned.as_internal(), "shared state lock poisoned");
  const ApiError refused =
      api_error_from_core(visual::CoreError::request("slot 9 is out of range"));
  ASSERT_NE(refused.as_core(), nullptr);
  EXPECT_EQ(api_error_display(refused), "slot 9 is out of range");
}

TEST(BlockingPool, ResumesWithTheResultOrAReportNamingTheFailedTask) {
  std::promise<TaskResult<int>> answered;
  run_blocking(
      "add", [] { return 40 + 2; },
      std::function<void(TaskResult<int>)>(
          [&answered](TaskResult<int> r) { answered.set_value(std::move(r)); }));
  EXPECT_EQ(answered.get_future().get().value(), 42);

  // An exception in the task arrives as an error value, with the task name and the exception's
  // text, so a waiting caller is still answered.
  std::promise<TaskResult<int>> failed;
  run_blocking(
      "explode", []() -> int { throw std::runtime_error("boom"); },
      std::function<void(TaskResult<int>)>(
          [&failed](TaskResult<int> r) { failed.set_value(std::move(r)); }));
  const TaskResult<int> result = failed.get_future().get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "blocking task `explode` failed: boom");
}

TEST(SubscribeAndSync, SendsSessionMetaGraphAndViewAsThreeMessages) {
  const AppState state = small_state();
  auto sync = subscribe_and_sync(state);
  ASSERT_TRUE(sync.has_value()) << sync.error();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> kinds;
  for (const visual::Frame& frame : sync->frames) {
    const visual::FrameHeader header = visual::frame_header(frame);
    kinds.emplace_back(header.message_type, header.flags);
  }
  // Pairs of message type and flags, in sending order. The order matters beyond this test: the
  // concurrency test reads the snapshot's revision from index 4, the frame of type 18.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
      {4, 1}, {1, 0}, {2, 0}, {3, 1}, {18, 0}, {2, 0}, {3, 1}};
  EXPECT_EQ(kinds, expected);
  // Nothing was published after the snapshot, so the receiver that comes with it starts empty.
  EXPECT_EQ(sync->receiver.try_recv().kind, BroadcastEvent::Kind::Empty);
}

// Eight threads publish while eight subscribe and sync: every subscriber receives exactly the
// revisions committed after its snapshot, in order. A disk-graph directory keeps the engine's
// reads visible to the thread sanitizer.
TEST(PublicationConcurrency, EverySubscriberSeesExactlyTheCommitsAfterItsSnapshot) {
  // Declared before the session and state, so the directory is removed after they are gone.
  const fixtures::FixtureDir dir;
  const auto root = fixture_graphs::write_small_graph_dir(dir.path() / "small");
  auto session = visual::session_open_path(root.string(), std::nullopt, 30);
  ASSERT_TRUE(session.has_value());
  const AppState state = app_state_new(std::move(*session), root.string());
  constexpr int kPublishers = 8;
  // 64 changes in all: no subscriber can fall further behind than the channel holds.
  constexpr int kChangesEach = 8;
  constexpr int kSubscribers = 8;

  // What one subscriber observed. Each thread writes only its own element, and the main thread
  // reads them after joining, so no lock is needed.
  struct Seen {
    std::uint64_t snapshot = 0;
    std::vector<std::uint64_t> revisions;
    bool lagged = false;
  };
  std::vector<Seen> seen(kSubscribers);
  std::vector<std::thread> threads;
  for (int s = 0; s < kSubscribers; ++s) {
    threads.emplace_back([&state, &seen, s] {
      auto sync = subscribe_and_sync(state);
      ASSERT_TRUE(sync.has_value());
      const std::string record = payload_of(sync->frames[4]);
      // 12 is the length of the searched text `"revision":"`, so `at` points to the first digit.
      // `stoull` stops at the closing quote: `"revision":"17"` gives 17.
      const auto at = record.find("\"revision\":\"") + 12;
      seen[s].snapshot = std::stoull(record.substr(at));
      // A snapshot at revision 64 already includes the last commit. No further item will come, and
      // `recv` would wait forever because `state` keeps a sender alive.
      if (seen[s].snapshot == kPublishers * kChangesEach) return;
      for (;;) {
        BroadcastEvent event = sync->receiver.recv();
        if (event.kind == BroadcastEvent::Kind::Lagged) {
          seen[s].lagged = true;
          return;
        }
        const std::string update = payload_of(event.item->front());
        const auto pos = update.find("\"revision\":\"") + 12;
        const std::uint64_t revision = std::stoull(update.substr(pos));
        seen[s].revisions.push_back(revision);
        // Revision 64 is the last one; leaving here avoids waiting for an item that never comes.
        if (revision == kPublishers * kChangesEach) return;
      }
    });
  }
  for (int p = 0; p < kPublishers; ++p) {
    threads.emplace_back([&state, p] {
      for (int i = 0; i < kChangesEach; ++i) {
        // `p * kChangesEach` is even, so the value depends on `i` alone and each publisher
        // alternates between 0.25 and 0.75.
        const float value = (p * kChangesEach + i) % 2 == 0 ? 0.25f : 0.75f;
        // Retried on a conflict: only the commit order matters here.
        for (;;) {
          // Prepared anew on each attempt, since a change stays tied to the revision it was
          // prepared from and a refused one would be refused again. Each publisher leaves the loop
          // after one commit per `i`, which gives revisions 1 to 64.
          auto prepared = visual::session_submit_shared_request(
              *state.session, visual::SharedRequest{request_of(density(value)), {}});
          if (publish_prepared_change(state, std::move(prepared)).has_value()) break;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const Seen& s : seen) {
    ASSERT_FALSE(s.lagged);
    std::vector<std::uint64_t> expected;
    // A snapshot at 61 must be followed by 62, 63, 64, and one at 64 by nothing. A repeated,
    // missing or reordered revision makes the lists differ.
    for (std::uint64_t r = s.snapshot + 1; r <= kPublishers * kChangesEach; ++r) {
      expected.push_back(r);
    }
    EXPECT_EQ(s.revisions, expected);
  }
}

}  // namespace
}  // namespace publication_test
}  // namespace tarnel::server
