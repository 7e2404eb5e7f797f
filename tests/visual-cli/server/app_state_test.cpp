/*
 * Builds application states over the small fixture graph and checks what app_state_new fills in,
 * that a copy shares the handles instead of duplicating what they point to, and that a send
 * without subscribers is dropped. The first test sets TARNEL_VISUAL_CONFIG_DIR to a fixture
 * directory before it builds the state, because the expected store and views paths are compared
 * with that directory.
 */
#include "visual-cli/server/app_state.h"

#include <gtest/gtest.h>

#include "tests/fixtures/fixture_dir.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/visual-cli/server/fixture_graphs.h"
#include "visual-cli/saved_queries/query_store.h"
#include "visual-cli/views/catalog.h"

namespace tarnel::server {
namespace app_state_test {
namespace {

TEST(AppState, HoldsSixSharedHandlesThatACopyShares) {
  const fixtures::FixtureDir dir;
  const fixtures::ScopedEnv config("TARNEL_VISUAL_CONFIG_DIR", dir.path().c_str());
  auto session = fixture_graphs::small_session();
  ASSERT_NE(session, nullptr);
  // Taken before the move below, which leaves session null; the identity check needs the address
  // afterwards.
  const visual::Session* raw = session.get();
  const AppState state = app_state_new(std::move(session), "graphs/small.trn");

  EXPECT_EQ(state.session.get(), raw);
  ASSERT_NE(state.query_store, nullptr);
  EXPECT_EQ(state.query_store->graph, "graphs/small.trn");
  // A path that names no file shares the unbound store file.
  EXPECT_EQ(state.query_store->store_file, dir.path() / "_unbound.json");
  ASSERT_NE(state.views_dir, nullptr);
  EXPECT_EQ(*state.views_dir, dir.path() / "views");
  ASSERT_NE(state.session_views, nullptr);
  EXPECT_EQ(state.session_views->catalog.format_version, 1u);
  EXPECT_TRUE(state.session_views->catalog.views.empty());
  ASSERT_NE(state.publication_lock, nullptr);
  EXPECT_EQ(state.updates.sender_count(), 1u);

  const AppState copy = state;
  EXPECT_EQ(copy.session, state.session);
  EXPECT_EQ(copy.query_store, state.query_store);
  EXPECT_EQ(copy.views_dir, state.views_dir);
  EXPECT_EQ(copy.session_views, state.session_views);
  EXPECT_EQ(copy.publication_lock, state.publication_lock);
  // The two owners are state and copy: the local session gave up its share when it was moved from,
  // and raw does not count.
  EXPECT_EQ(state.session.use_count(), 2);
  // The copy's sender is a second sender of the same channel.
  EXPECT_EQ(state.updates.sender_count(), 2u);
  // Subscribing through the copy and counting through the original shows that both reach one
  // channel. The receiver needs a name so that it is still alive when the count is read.
  auto receiver = copy.updates.subscribe();
  EXPECT_EQ(state.updates.receiver_count(), 1u);
}

TEST(AppState, StartsWithNoReceiverSoASendIsDropped) {
  const AppState state = app_state_new(fixture_graphs::small_session(), "small.trn");
  EXPECT_EQ(state.updates.receiver_count(), 0u);
  EXPECT_EQ(state.updates.send(std::make_shared<const visual::FrameGroup>()), 0u);
  // A later subscriber does not see what was dropped.
  auto receiver = state.updates.subscribe();
  EXPECT_EQ(receiver.try_recv().kind, BroadcastEvent::Kind::Empty);
}

}  // namespace
}  // namespace app_state_test
}  // namespace tarnel::server
