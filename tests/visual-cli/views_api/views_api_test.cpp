/*
 * Drives the saved-view API against a session and a private folder, from request to JSON answer. A
 * test builds its state with served_graph, whose source decides the catalog: a graph from a file
 * saves durably, one from bytes saves to the session. The calls answer through a callback, which
 * views_wait turns into a plain return value, and small helpers turn answers and errors into text
 * to compare. Changing the catalog and publishing a marker on the live view are separate steps of
 * a save or delete, so some tests check answers where only the first worked.
 */
#include "visual-cli/views_api/views_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/json/writer.h"
#include "tests/fixtures/fixture_dir.h"
#include "tests/visual-cli/dispatch/dispatch_fixture.h"
#include "visual-cli/views/catalog.h"
#include "visual-cli/views_api/save_view_entry.h"
#include "visual-core/change/session_commit.h"
#include "visual-core/change/shared_submission.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"

namespace tarnel::server {
namespace views_api_test {
namespace {

using namespace dispatch_fixture;  // NOLINT(google-build-using-namespace)

// A served graph and its saved-view directory, both in a private folder.
struct Served {
  // Declared before the state so that it is destroyed after it: the folder outlives the session
  // opened from a file in it.
  fixtures::FixtureDir dir;
  AppState state;
};

// Only names the folder. The API makes it on first use, and a test that plants its own catalog
// file has to create it.
std::filesystem::path views_folder(const Served& served) { return served.dir.path() / "views"; }

// The small graph opened from its file (a durable source), or from bytes (session-only).
std::unique_ptr<Served> served_graph(bool from_file) {
  auto served = std::make_unique<Served>();
  std::shared_ptr<visual::Session> session;
  if (from_file) {
    const auto path = served->dir.write("small.trn", fixture_graphs::small_graph_file());
    session = visual::session_open_path(path.string(), std::nullopt, 30).value();
  } else {
    session = fixture_graphs::small_session();
  }
  served->state = app_state_new(std::move(session), "small.trn");
  // Set before any request runs, so that the catalog files land in the private folder. The pointer
  // is set in any case; an empty optional inside it is what stands for having no directory.
  served->state.views_dir =
      std::make_shared<const std::optional<std::filesystem::path>>(views_folder(*served));
  return served;
}

template <class Start>
ViewsResult views_wait(Start start) {
  // Shared between this frame and the callback, so the promise stays alive if the waiter returns
  // while set_value is still finishing on another thread. The callback must run exactly once: a
  // second call throws from set_value, and with no call get waits forever, because the local
  // pointer keeps the promise from being broken.
  auto promise = std::make_shared<std::promise<ViewsResult>>();
  auto future = promise->get_future();
  start([promise](ViewsResult result) { promise->set_value(std::move(result)); });
  return future.get();
}

ViewsResult list(const AppState& state) {
  return views_wait([&](ViewsDone done) { views_api_list(state, std::move(done)); });
}
ViewsResult history(const AppState& state) {
  return views_wait([&](ViewsDone done) { views_api_history(state, std::move(done)); });
}
ViewsResult save(const AppState& state, std::string name, bool replace = false,
                 visual::MutationOptions options = {}) {
  SaveViewRequest request;
  request.name = std::move(name);
  request.replace = replace;
  request.options = std::move(options);
  return views_wait(
      [&](ViewsDone done) { views_api_save(state, std::move(request), std::move(done)); });
}
visual::NamedView named(std::string name, visual::SavedViewStorage storage,
                        visual::MutationOptions options = {}) {
  return visual::NamedView{storage, std::move(name), std::move(options)};
}
ViewsResult remove(const AppState& state, visual::NamedView view) {
  return views_wait(
      [&](ViewsDone done) { views_api_delete(state, std::move(view), std::move(done)); });
}
ViewsResult restore(const AppState& state, visual::NamedView view) {
  return views_wait(
      [&](ViewsDone done) { views_api_restore(state, std::move(view), std::move(done)); });
}
ViewsResult restore_checkpoint(const AppState& state, std::string id,
                               visual::MutationOptions options = {}) {
  return views_wait([&](ViewsDone done) {
    views_api_restore_history(state, RestoreHistoryRequest{{std::move(id)}, std::move(options)},
                              std::move(done));
  });
}

// The two prefixes keep the outcomes apart: a failure cannot pass for expected JSON here, nor a
// success for an expected refusal in failure_of.
std::string text_of(const ViewsResult& result) {
  return result ? json::to_json_text(*result) : "(failed) " + api_error_display(result.error());
}
std::string failure_of(const ViewsResult& result) {
  return result ? "(success) " + json::to_json_text(*result) : api_error_display(result.error());
}
// Gives a reference into the result, or to a shared null value if the call failed, the answer is
// not an object or the key is absent. The caller must keep the result alive while using it, and
// cannot tell an absent key from one that holds null.
const json::Value& member(const ViewsResult& result, std::string_view key) {
  static const json::Value missing;
  if (!result || !result->is_object()) return missing;
  const json::Value* value = result->as_object().find(key);
  return value ? *value : missing;
}
std::vector<std::string> keys_of(const json::Value& value) {
  std::vector<std::string> keys;
  for (const auto& [key, _] : value.as_object()) keys.push_back(key);
  return keys;
}
// The listed names with their storage, in listed order.
std::vector<std::string> listed(const AppState& state) {
  // Held in a named variable because the loop below walks a reference into it; a temporary would
  // be gone before the first entry.
  const ViewsResult views = list(state);
  std::vector<std::string> names;
  // A failed list becomes one telling entry, not an empty vector, so a test that expects no views
  // cannot pass on an error.
  if (!views) return {"(failed) " + api_error_display(views.error())};
  for (const json::Value& entry : member(views, "views").as_array()) {
    names.push_back(entry.as_object().find("name")->as_string() + "@" +
                    entry.as_object().find("storage")->as_string());
  }
  return names;
}
visual::RevisionStamp stamp_of(const AppState& state) {
  return visual::session_current_stamp(*state.session).value();
}
// The live stamp as the answers write it.
std::string stamp_text(const AppState& state) {
  const visual::RevisionStamp now = stamp_of(state);
  return R"({"generation":")" + now.generation + R"(","revision":")" + now.revision + R"("})";
}
// Loads Ada (node 0) into the live view through the ordered publication.
void load_ada(const AppState& state) {
  visual::LoadNodesRequest load;
  load.handles.push_back({state.session->generation(), 0});
  // A fatal assertion leaves only this helper, which must return void for it; the calling test
  // goes on.
  ASSERT_TRUE(dispatch_wait(state, request_of(std::move(load))).has_value());
}

TEST(ViewsApiList, AFreshDirectoryListsNothingWithTheLimitsAndMakesOnlyTheLock) {
  auto served = served_graph(true);
  const ViewsResult views = list(served->state);
  ASSERT_TRUE(views) << failure_of(views);
  // One view may take 4194304 bytes and a catalog ten times as much, 41943040, so ten views of
  // full size reach the byte limit before the limit of 20 views.
  EXPECT_EQ(json::to_json_text(*views),
            R"({"eligibility":{"reason":null,"storage":"durable","verification_required":true},)"
            R"("limits":{"durable":{"max_bytes":41943040,"max_views":20},)"
            R"("max_view_bytes":4194304,"session":{"max_bytes":41943040,"max_views":20}},)"
            R"("save_storage":"durable","views":[]})");
  // Even a read takes the catalog lock, which creates the folder and the lock file; the catalog
  // file is not there until something is stored.
  EXPECT_TRUE(std::filesystem::exists(views_folder(*served) / "catalog.lock"));
  EXPECT_FALSE(std::filesystem::exists(views_folder(*served) / "catalog.json"));
}

TEST(ViewsApiList, AGraphFromBytesSavesToTheSessionCatalogWithItsReason) {
  auto served = served_graph(false);
  const ViewsResult views = list(served->state);
  EXPECT_EQ(text_of(member(views, "eligibility")),
            R"({"reason":"in-memory graph bookmarks are session-only and lost on close",)"
            R"("storage":"session","verification_required":false})");
  EXPECT_EQ(member(views, "save_storage").as_string(), "session");
  const ViewsResult saved = save(served->state, "mine");
  ASSERT_TRUE(saved) << failure_of(saved);
  EXPECT_EQ(member(saved, "saved").as_object().find("storage")->as_string(), "session");
  EXPECT_EQ(member(saved, "durability").as_object().find("kind")->as_string(), "session-only");
  EXPECT_EQ(listed(served->state), std::vector<std::string>{"mine@session"});
}

TEST(ViewsApiList, WithoutADirectoryTheListFailsWhileASessionSaveSucceeds) {
  auto served = served_graph(false);
  // An empty optional means no directory at all. The session save has no need of one, but the list
  // covers both catalogs and fails without it.
  served->state.views_dir = std::make_shared<const std::optional<std::filesystem::path>>();
  ASSERT_TRUE(save(served->state, "kept").has_value());
  EXPECT_EQ(failure_of(list(served->state)), "no config directory is available for saved views");
}

TEST(ViewsApiList, AFailingSessionCatalogFailsTheWholeList) {
  auto served = served_graph(true);
  ASSERT_TRUE(save(served->state, "durable one").has_value());
  {
    std::lock_guard lock(served->state.session_views->mutex);
    // Sets the flag under its mutex, giving the state that an exception through a held guard
    // leaves behind. The view already stored durably is not listed alone: one failing catalog
    // fails the call.
    served->state.session_views->poisoned = true;
  }
  const ViewsResult views = list(served->state);
  ASSERT_FALSE(views);
  EXPECT_EQ(failure_of(views), "session catalog lock is poisoned");
  EXPECT_EQ(views.error().as_core()->kind(), visual::CoreErrorKind::Request);
}

TEST(ViewsApiSave, AnswersItsKeysInOrderAndMarksTheLiveView) {
  auto served = served_graph(true);
  load_ada(served->state);
  const ViewsResult saved = save(served->state, "first", false, with_id("r1"));
  ASSERT_TRUE(saved) << failure_of(saved);
  EXPECT_EQ(keys_of(*saved),
            (std::vector<std::string>{"captured_stamp", "content_revision", "dirty", "durability",
                                      "marker_applied", "request_id", "saved", "stamp"}));
  EXPECT_EQ(member(saved, "marker_applied"), json::Value(true));
  EXPECT_EQ(member(saved, "dirty"), json::Value(false));
  EXPECT_EQ(member(saved, "request_id"), json::Value("r1"));
  EXPECT_EQ(member(saved, "durability").as_object().find("kind")->as_string(), "durable");
  // The marker was published: the stamp moved past the captured one.
  EXPECT_NE(member(saved, "stamp"), member(saved, "captured_stamp"));
  // The answer's stamp is the live one, so a client can send it as the expectation of its next
  // request.
  EXPECT_EQ(text_of(member(saved, "stamp")), stamp_text(served->state));
}

TEST(ViewsApiSave, ARepeatedNameNeedsReplacementInEitherCatalog) {
  struct Case {
    bool from_file;
    std::string refusal;
  };
  for (const Case& c :
       {Case{true, R"(saved view "a" already exists; explicit replacement is required)"},
        Case{false, "saved view already exists; explicit replacement is required"}}) {
    SCOPED_TRACE(c.from_file ? "durable" : "session");
    auto served = served_graph(c.from_file);
    ASSERT_TRUE(save(served->state, "a").has_value());
    EXPECT_EQ(failure_of(save(served->state, "a")), c.refusal);
    const ViewsResult replaced = save(served->state, "a", true);
    ASSERT_TRUE(replaced) << failure_of(replaced);
    EXPECT_EQ(listed(served->state).size(), 1u);
  }
}

TEST(ViewsApiSave, NamesListInByteOrderAndTheTwentyFirstIsRefused) {
  auto served = served_graph(true);
  for (const char* name : {"b", "a", "B"}) ASSERT_TRUE(save(served->state, name).has_value());
  // Byte order puts capitals first: `B` is 0x42 and `a` is 0x61.
  EXPECT_EQ(listed(served->state),
            (std::vector<std::string>{"B@durable", "a@durable", "b@durable"}));
  // Three views exist already and 17 more, v0 to v16, make exactly 20.
  for (int i = 0; i < 17; ++i) {
    ASSERT_TRUE(save(served->state, "v" + std::to_string(i)).has_value()) << i;
  }
  EXPECT_EQ(failure_of(save(served->state, "one more")),
            "saved-view catalog already holds 20 views");
  // Replacing adds no view, so it is allowed while the catalog is full.
  EXPECT_TRUE(save(served->state, "v3", true).has_value());
  EXPECT_EQ(listed(served->state).size(), 20u);
}

TEST(ViewsApiSave, BadNamesAndLongRequestIdsAreRefusedAsRequests) {
  auto served = served_graph(true);
  for (const std::string& name :
       {std::string(129, 'x'), std::string(), std::string("   "), std::string("a\tb")}) {
    const ViewsResult refused = save(served->state, name);
    ASSERT_FALSE(refused);
    EXPECT_EQ(failure_of(refused),
              "saved-view name must contain 1–128 bytes and no control characters");
    EXPECT_EQ(refused.error().as_core()->kind(), visual::CoreErrorKind::Request);
  }
  EXPECT_TRUE(save(served->state, std::string(128, 'x')).has_value());
  // A no-break space between letters is neither a blank name nor a control character to the name
  // rule.
  EXPECT_TRUE(save(served->state, "a\u00a0b").has_value());
  const ViewsResult too_long = save(served->state, "fine", false, with_id(std::string(129, 'r')));
  EXPECT_EQ(failure_of(too_long), "request_id exceeds 128 bytes");
  // Only the two good names were stored; the long request_id was refused before `fine` reached the
  // catalog.
  EXPECT_EQ(listed(served->state).size(), 2u);
}

TEST(ViewsApiSave, APeerChangeBetweenCaptureAndMarkerLeavesTheViewSavedButDirty) {
  auto served = served_graph(false);
  const AppState& state = served->state;
  // views_wait cannot be used here: it would block this thread, which has to hold the publication
  // lock while the save waits for it.
  auto answer = std::make_shared<std::promise<ViewsResult>>();
  std::future<ViewsResult> saved = answer->get_future();
  // Subscribed before the save starts, so that no event can slip by unseen.
  BroadcastReceiver browser = state.updates.subscribe();
  {
    // Holding the publication lock stops the save at its marker, after it stored the view.
    std::unique_lock publication(state.publication_lock->mutex);
    views_api_save(state, SaveViewRequest{"busy", false, {}, {}},
                   [answer](ViewsResult result) { answer->set_value(std::move(result)); });
    // Until the view is stored (or the save ended early, which the checks below report).
    while (saved.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      // The save fills this vector on another thread, so it is read only under the mutex. The lock
      // is let go before yielding, or the save could hardly get in; on the break the destructor
      // releases it.
      std::unique_lock catalog(state.session_views->mutex);
      if (!state.session_views->catalog.views.empty()) break;
      catalog.unlock();
      std::this_thread::yield();
    }
    // A peer's change lands before the marker.
    visual::LoadNodesRequest load;
    load.handles.push_back({state.session->generation(), 1});
    // Submits and commits on the session itself, because this thread already holds the publication
    // lock. The live view now differs from what the save captured.
    auto change = visual::session_submit_shared_request(
        *state.session, visual::SharedRequest{request_of(std::move(load)), {}});
    ASSERT_TRUE(change.has_value());
    ASSERT_TRUE(visual::session_commit_view(*state.session, std::move(*change)).has_value());
  }
  // Must come after the block above has released the publication lock; waiting inside it would
  // deadlock with the save.
  const ViewsResult result = saved.get();
  ASSERT_TRUE(result) << failure_of(result);
  EXPECT_EQ(member(result, "marker_applied"), json::Value(false));
  EXPECT_EQ(member(result, "dirty"), json::Value(true));
  EXPECT_EQ(member(result, "marker_error").as_object().find("code")->as_string(),
            "saved-content-conflict");
  EXPECT_EQ(member(result, "stamp"), json::Value());
  EXPECT_EQ(listed(state), std::vector<std::string>{"busy@session"});
  // The browsers were sent the clearing of the marker, once.
  EXPECT_EQ(browser.try_recv().kind, BroadcastEvent::Kind::Item);
  EXPECT_EQ(browser.try_recv().kind, BroadcastEvent::Kind::Empty);
}

TEST(ViewsApiDelete, AStaleExpectationDeletesNothing) {
  auto served = served_graph(true);
  ASSERT_TRUE(save(served->state, "keep").has_value());
  visual::MutationOptions stale;
  // The generation is the live one, so the conflict comes from the revision alone.
  stale.expected = visual::RevisionStamp{served->state.session->generation(), "0"};
  const ViewsResult refused =
      remove(served->state, named("keep", visual::SavedViewStorage::Durable, stale));
  ASSERT_FALSE(refused);
  ASSERT_NE(refused.error().as_core(), nullptr);
  EXPECT_NE(refused.error().as_core()->as_conflict(), nullptr);
  EXPECT_EQ(listed(served->state), std::vector<std::string>{"keep@durable"});
}

TEST(ViewsApiDelete, DeletesFromTheNamedCatalogOnlyAndPublishesTheMarker) {
  auto served = served_graph(true);
  for (const char* name : {"A", "B", "C"}) ASSERT_TRUE(save(served->state, name).has_value());
  // The same name in the other catalog does not count: B is stored durably, so a session delete
  // finds nothing and must leave it for the next call.
  EXPECT_EQ(failure_of(remove(served->state, named("B", visual::SavedViewStorage::Session))),
            R"(saved view "B" does not exist)");
  const ViewsResult deleted =
      remove(served->state, named("B", visual::SavedViewStorage::Durable, with_id("d1")));
  ASSERT_TRUE(deleted) << failure_of(deleted);
  EXPECT_EQ(keys_of(*deleted),
            (std::vector<std::string>{"deleted", "marker_applied", "request_id", "stamp"}));
  EXPECT_EQ(text_of(member(deleted, "deleted")), R"({"name":"B","storage":"durable"})");
  EXPECT_EQ(member(deleted, "marker_applied"), json::Value(true));
  EXPECT_EQ(member(deleted, "request_id"), json::Value("d1"));
  EXPECT_EQ(text_of(member(deleted, "stamp")), stamp_text(served->state));
  EXPECT_EQ(listed(served->state), (std::vector<std::string>{"A@durable", "C@durable"}));
}

TEST(ViewsApiDelete, APoisonedPublicationLockStillDeletes) {
  auto served = served_graph(false);
  ASSERT_TRUE(save(served->state, "gone").has_value());
  {
    std::lock_guard lock(served->state.publication_lock->mutex);
    served->state.publication_lock->poisoned = true;
  }
  const ViewsResult deleted =
      remove(served->state, named("gone", visual::SavedViewStorage::Session, with_id("p")));
  ASSERT_TRUE(deleted) << failure_of(deleted);
  // The removal stands although the marker failed. The answer then has `marker_error` and no
  // stamp, and the request_id is still echoed.
  EXPECT_EQ(text_of(*deleted),
            R"({"deleted":{"name":"gone","storage":"session"},"marker_applied":false,)"
            R"("marker_error":{"error":"shared publication lock is poisoned"},"request_id":"p"})");
  EXPECT_TRUE(listed(served->state).empty());
}

TEST(ViewsApiRestore, RestoresASavedViewAndRefusesWhatCannotBeRestored) {
  auto served = served_graph(true);
  load_ada(served->state);
  ASSERT_TRUE(save(served->state, "ada").has_value());
  ASSERT_TRUE(dispatch_wait(served->state, request_of(visual::ResetRequest{})).has_value());
  const ViewsResult restored =
      restore(served->state, named("ada", visual::SavedViewStorage::Durable, with_id("r")));
  ASSERT_TRUE(restored) << failure_of(restored);
  // Taken after the good restore; the comparison at the end shows that the two refused ones did
  // not move the live view.
  const visual::RevisionStamp now = stamp_of(served->state);
  EXPECT_EQ(text_of(*restored),
            R"({"request_id":"r","restored":{"name":"ada","storage":"durable"},"stamp":)" +
                stamp_text(served->state) + "}");
  EXPECT_EQ(failure_of(restore(served->state, named("ada", visual::SavedViewStorage::Session))),
            R"(saved view "ada" does not exist)");
  EXPECT_EQ(failure_of(restore(served->state, named("missing", visual::SavedViewStorage::Durable))),
            R"(saved view "missing" does not exist)");
  EXPECT_EQ(stamp_of(served->state), now);
}

TEST(ViewsApiRestore, AnUndecodableBookmarkIsARequestError) {
  auto served = served_graph(true);
  // No API call has run yet to create the folder, and opening the file would fail without it.
  std::filesystem::create_directories(views_folder(*served));
  for (const auto& [bookmark, start] : std::vector<std::pair<std::string, std::string>>{
           {"{}", "saved bookmark schema is unsupported or malformed: "},
           {"[1]", "saved bookmark schema is unsupported or malformed: "}}) {
    // The stream is a temporary, closed at the end of this statement, so the whole text is in the
    // file before restore reads it. Truncation drops the catalog of the previous round.
    std::ofstream(views_folder(*served) / "catalog.json", std::ios::trunc)
        << R"({"format_version":1,"views":[{"name":"odd","saved_at":1,"bookmark":)" << bookmark
        << "}]}";
    const ViewsResult refused =
        restore(served->state, named("odd", visual::SavedViewStorage::Durable));
    ASSERT_FALSE(refused);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the message is left open.
    EXPECT_EQ(failure_of(refused).rfind(start, 0), 0u) << failure_of(refused);
    EXPECT_EQ(refused.error().as_core()->kind(), visual::CoreErrorKind::Request);
  }
}

TEST(ViewsApiHistory, ReadsChangeNothingAndACheckpointRestores) {
  auto served = served_graph(false);
  load_ada(served->state);
  const ViewsResult first = history(served->state);
  ASSERT_TRUE(first) << failure_of(first);
  EXPECT_EQ(keys_of(*first), (std::vector<std::string>{"history", "stamp"}));
  // The text includes the stamp, so equal answers show that reading the history did not advance
  // the revision.
  EXPECT_EQ(text_of(first), text_of(history(served->state)));
  const json::Array& entries = member(first, "history").as_object().find("entries")->as_array();
  ASSERT_FALSE(entries.empty());
  const std::string id = entries.front().as_object().find("id")->as_string();
  const ViewsResult restored = restore_checkpoint(served->state, id, with_id("h"));
  ASSERT_TRUE(restored) << failure_of(restored);
  EXPECT_EQ(keys_of(*restored),
            (std::vector<std::string>{"request_id", "restored_history", "stamp"}));
  EXPECT_EQ(member(restored, "restored_history"), json::Value(id));
  // An id that was never issued gets the text for one no longer kept.
  EXPECT_EQ(failure_of(restore_checkpoint(served->state, "no such checkpoint")),
            "recovery checkpoint is no longer available; inspect oldest_available");
}

}  // namespace
}  // namespace views_api_test
}  // namespace tarnel::server
