/*
 * Saves bookmarks from sessions opened on small graph containers that each test writes for itself,
 * and checks whether the result is durable or tied to the session. A session is opened from bytes,
 * a file or a legacy directory, chosen nodes are loaded into its view under the write lock, and
 * then eligibility and the saved bookmark are compared with what is expected. Durable bookmarks
 * hold source keys, session-only ones hold handles with the session's generation. Other tests
 * cover selection and focus references, stale stamps, members known only through calculations, and
 * the size limit.
 */
#include "visual-core/bookmark/session_bookmark.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/io/open_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/bookmark/bookmark_members.h"
#include "visual-core/session/session_open.h"
#include "visual-core/session/source_identity.h"

namespace tarnel::visual {
namespace session_bookmark_tests {
namespace {

using engine::Value;

enum class Source { bytes, file, legacy };

// A node's position in the list of specs is the node number used for loading it and in the handles
// expected later.
struct NodeSpec {
  std::string type;
  Value id;
};

// Ids are passed through unchanged, including repeated and null ones, because several cases depend
// on them. Titles are numbered "n0", "n1" and so on, and there are no relations.
std::string container_of(const std::vector<NodeSpec>& nodes) {
  fixtures::ContainerDescription g;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    g.nodes.push_back(fixtures::ContainerNode{
        nodes[i].id, Value::string("n" + std::to_string(i)), nodes[i].type, {}});
  }
  return fixtures::write_container(g);
}

// Callers declare the directory before the session, so it is destroyed after it. Keep that order,
// since the session may have been opened from a path inside it.
std::shared_ptr<Session> open_session(const fixtures::FixtureDir& dir, Source source,
                                      const std::vector<NodeSpec>& nodes) {
  const std::string bytes = container_of(nodes);
  // Starts out holding a null pointer, and each branch of the switch replaces it.
  std::expected<std::shared_ptr<Session>, CoreError> session;
  switch (source) {
    case Source::bytes:
      session = session_open_bytes(fixtures::byte_span(bytes), "g", std::nullopt, 60);
      break;
    case Source::file:
      // The same bytes as in the first branch, but opened through a path, which gives the session
      // a file that a durable bookmark can refer to.
      session = session_open_path(dir.write("g.trn", bytes).string(), std::nullopt, 60);
      break;
    case Source::legacy: {
      // The directory stays empty and only provides an identity, so it must exist before the
      // capture. The graph itself is opened from the bytes and joined with that identity.
      std::filesystem::create_directory(dir.path() / "legacy");
      auto identity = source_identity_capture((dir.path() / "legacy").string());
      EXPECT_TRUE(identity.has_value());
      auto graph = engine::open_graph_bytes(fixtures::byte_span(bytes), {});
      EXPECT_TRUE(graph.has_value());
      session = session_from_graph(*graph, "g", 60, *identity);
      break;
    }
  }
  EXPECT_TRUE(session.has_value()) << (session ? "" : core_error_display(session.error()));
  return *session;
}

// Loading order matters, because saved members come out in the order the nodes were loaded. With
// {1, 0}, member 0 is node 1 and member 1 is node 0. A failed assertion here leaves only this
// function, not the test that called it.
void load_nodes(Session& session, const std::vector<NodeSpec>& nodes,
                const std::vector<std::uint32_t>& loaded) {
  // Held for the whole loop and released on return, before the caller saves.
  auto guard = session_write_lock(session);
  ASSERT_TRUE(guard.has_value());
  for (const std::uint32_t node : loaded) {
    ASSERT_TRUE(slot_for_node(guard->view().slots, node, nodes[node].type, "n").has_value());
  }
}

const std::vector<NodeSpec> kDistinct = {{"P", Value::int64(1)}, {"P", Value::int64(2)}};
// Two nodes share both type and id, so the key P/1 cannot tell them apart.
const std::vector<NodeSpec> kDuplicate = {{"P", Value::int64(1)}, {"P", Value::int64(1)}};

// A source or key problem does not make the save fail: it succeeds with handles and a reason.
// Eligibility and save are listed separately because their reasons can differ, and in one row
// eligibility says durable while the save falls back to the session.
TEST(SessionSaveBookmark, EligibilityAndCaptureFollowTheSource) {
  struct Case {
    std::string name;
    Source source;
    std::vector<NodeSpec> nodes;
    std::vector<std::uint32_t> loaded;
    std::optional<std::string> eligibility_reason;  // none: durable
    std::optional<std::string> save_reason;         // none: durable
  };
  // Both columns of the null id row use this constant, so eligibility and save must give the same
  // words.
  const std::string no_key(kBookmarkNoSourceKeyText);
  const Case cases[] = {
      {"graph from bytes",
       Source::bytes,
       kDistinct,
       {0},
       "in-memory graph bookmarks are session-only and lost on close",
       "in-memory graph has no verified file provenance"},
      {"legacy directory",
       Source::legacy,
       kDistinct,
       {0},
       "legacy disk directory has no reliable published-generation identity",
       "legacy disk directory has no immutable published-generation identity"},
      {"one id on two loaded nodes of a type",
       Source::file,
       kDuplicate,
       {0, 1},
       "loaded or frozen calculation members have duplicate source keys",
       "bookmark has duplicate or invalid member keys"},
      // Eligibility reads only members; the save's resolution reads every node of the type.
      {"one id on a loaded and an unloaded node of a type",
       Source::file,
       kDuplicate,
       {0},
       std::nullopt,
       "source keys are ambiguous; exact durable restoration is unavailable"},
      {"one id on two types",
       Source::file,
       {{"P", Value::int64(1)}, {"Q", Value::int64(1)}},
       {0, 1},
       std::nullopt,
       std::nullopt},
      {"a null id",
       Source::file,
       {{"P", Value::null()}, {"P", Value::int64(2)}},
       {0, 1},
       no_key,
       no_key},
      {"nothing loaded on a file", Source::file, kDistinct, {}, std::nullopt, std::nullopt},
      {"distinct ids on a file", Source::file, kDistinct, {1, 0}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory and session per case keep loaded nodes and files from one row out of the
    // next.
    const fixtures::FixtureDir dir;
    const auto session = open_session(dir, c.source, c.nodes);
    load_nodes(*session, c.nodes, c.loaded);

    const auto eligibility = session_save_eligibility(*session);
    ASSERT_TRUE(eligibility.has_value());
    // A reason and durable storage exclude each other, so all three members of the expected value
    // follow from whether a reason is given.
    const SaveStorage storage = c.eligibility_reason ? SaveStorage::Session : SaveStorage::Durable;
    EXPECT_EQ(*eligibility,
              (SaveEligibility{c.eligibility_reason, storage, !c.eligibility_reason}));

    // Taken before the save so that the checks below can show that saving reports the current
    // stamp and does not advance it.
    const auto before = session_current_stamp(*session);
    const auto saved = session_save_bookmark(*session, SaveView{}, std::nullopt);
    ASSERT_TRUE(saved.has_value()) << core_error_display(saved.error());
    EXPECT_EQ(saved->stamp, *before);
    EXPECT_EQ(session_current_stamp(*session), *before);
    EXPECT_EQ(saved->source, saved->bookmark.source);
    EXPECT_FALSE(saved->bookmark.focus.has_value());
    // Stops the test on a wrong count, since the loops below index the members by the loaded list.
    // With nothing loaded both sizes are zero and the loops do nothing.
    ASSERT_EQ(saved->bookmark.members.size(), c.loaded.size());
    if (c.save_reason) {
      const auto* session_only = saved->source.as<BookmarkSource::SessionOnly>();
      ASSERT_NE(session_only, nullptr);
      EXPECT_EQ(session_only->reason, *c.save_reason);
      // Handles mean something only within one generation, so the source has to record the one its
      // members use.
      EXPECT_EQ(session_only->generation, session->generation());
      for (std::size_t i = 0; i < c.loaded.size(); ++i) {
        EXPECT_EQ(saved->bookmark.members[i], (BookmarkMember{BookmarkMember::Handle{NodeHandle{
                                                  session->generation(), c.loaded[i]}}}));
      }
    } else {
      ASSERT_TRUE(saved->source.is_durable());
      for (std::size_t i = 0; i < c.loaded.size(); ++i) {
        // Gives null when the member is a handle, which would mean that a durable bookmark had
        // kept a session reference.
        const auto* key = std::get_if<BookmarkMember::Key>(&saved->bookmark.members[i].member);
        ASSERT_NE(key, nullptr);
        // Follows loading order and compares the id as text. For {1, 0} on the distinct nodes, the
        // first member is node 1 with id 2, so its key is "2".
        EXPECT_EQ(key->key, TypedValue::int64(std::to_string(c.nodes[c.loaded[i]].id.as_int64())));
      }
    }
  }
}

TEST(SessionSaveBookmark, ChecksSelectionAndFocusReferences) {
  const fixtures::FixtureDir dir;
  const auto session = open_session(dir, Source::file, kDistinct);
  // Only node 1 is loaded, which makes node 0 a real node of the graph that the view does not
  // hold.
  load_nodes(*session, kDistinct, {1});
  const std::string generation = session->generation();
  const ViewReference loaded = ViewReference::node(NodeHandle{generation, 1});
  const ViewReference unloaded = ViewReference::node(NodeHandle{generation, 0});
  // The node number is that of the loaded node, so only the generation can cause the refusal.
  const ViewReference old_generation = ViewReference::node(NodeHandle{"old", 1});
  // The cloned view is a temporary that ends with the lambda, and only its slot count is kept.
  const std::size_t slot_count = [&] {
    return session_clone_view(*session)->slots.entries.size();
  }();
  struct Case {
    std::string name;
    SaveView request;
    std::string error;
  };
  // SaveView takes the selection first and the focus second, and each row fills only one. The last
  // row repeats a valid loaded reference slot_count + 1 times, so nothing but the number is wrong.
  const Case cases[] = {
      {"a selected handle of an old generation", SaveView{std::vector{old_generation}, {}},
       std::string(kSaveReferenceOutsideText)},
      {"a selected type the view lacks", SaveView{std::vector{ViewReference::type("Ghost")}, {}},
       std::string(kSaveReferenceOutsideText)},
      {"a focus on an unloaded node", SaveView{{}, BookmarkFocusRequest::references({unloaded})},
       std::string(kSaveReferenceOutsideText)},
      {"more references than slots",
       SaveView{std::vector<ViewReference>(slot_count + 1, loaded), {}},
       std::string(kSaveSelectionBoundText)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto saved = session_save_bookmark(*session, c.request, std::nullopt);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind(), CoreErrorKind::Request);
    EXPECT_EQ(core_error_display(saved.error()), c.error);
  }
}

TEST(SessionSaveBookmark, SetsSelectionAndFocus) {
  const fixtures::FixtureDir dir;
  const auto session = open_session(dir, Source::file, kDistinct);
  load_nodes(*session, kDistinct, {1, 0});
  const std::string generation = session->generation();
  // Node 0 was loaded last, so it is the second member and appears as member(1) in the bookmark
  // below.
  const ViewReference second = ViewReference::node(NodeHandle{generation, 0});

  auto fit =
      session_save_bookmark(*session, SaveView{{}, BookmarkFocusRequest::fit()}, std::nullopt);
  ASSERT_TRUE(fit.has_value());
  EXPECT_EQ(fit->bookmark.focus, BookmarkFocus{BookmarkFocus::Fit{}});

  auto focused = session_save_bookmark(
      *session,
      SaveView{std::vector{second},
               BookmarkFocusRequest::references({second, ViewReference::type("P")})},
      std::nullopt);
  ASSERT_TRUE(focused.has_value()) << core_error_display(focused.error());
  // The selection comes back in two forms: the references as requested, and bookmark references
  // that point at members by index. A type reference keeps its name in both.
  EXPECT_EQ(focused->selected, std::vector{second});
  EXPECT_EQ(focused->bookmark.selected, std::vector{BookmarkReference::member(1)});
  EXPECT_EQ(focused->bookmark.focus,
            (BookmarkFocus{BookmarkFocus::References{
                {BookmarkReference::member(1), BookmarkReference::type("P")}}}));
  EXPECT_EQ(focused->content_revision, "0");
}

TEST(SessionSaveBookmark, RefusesAStaleExpectedStamp) {
  const fixtures::FixtureDir dir;
  const auto session = open_session(dir, Source::file, kDistinct);
  const RevisionStamp current = *session_current_stamp(*session);
  EXPECT_TRUE(session_save_bookmark(*session, SaveView{}, current).has_value());
  const auto stale =
      session_save_bookmark(*session, SaveView{}, revision_stamp_new(session->generation(), 99));
  ASSERT_FALSE(stale.has_value());
  EXPECT_EQ(stale.error().kind(), CoreErrorKind::Conflict);
}

TEST(SessionSaveBookmark, FrozenCalculationMembersCountForEligibility) {
  const fixtures::FixtureDir dir;
  const auto session = open_session(dir, Source::file, kDuplicate);
  load_nodes(*session, kDuplicate, {0});
  // Only one of the two equal keys is among the members at this point, so eligibility sees no
  // duplicate.
  EXPECT_EQ(session_save_eligibility(*session)->storage, SaveStorage::Durable);
  {
    auto guard = session_write_lock(*session);
    ASSERT_TRUE(guard.has_value());
    // The column holds values for nodes 0 and 1, which makes the unloaded node 1 a member too.
    // Both have the key P/1, so the same session is no longer eligible. The column's values play
    // no part.
    guard->view().derived[{"c1", "degree"}] =
        DerivedColumn{"", {{0, TypedValue::int64("1")}, {1, TypedValue::int64("2")}}};
  }
  EXPECT_EQ(session_save_eligibility(*session),
            (SaveEligibility{std::string(kSaveDuplicateKeysText), SaveStorage::Session, false}));
}

TEST(SessionSaveBookmark, RefusesABookmarkOverFourMebibytes) {
  const fixtures::FixtureDir dir;
  const auto session = open_session(dir, Source::file, kDistinct);
  {
    auto guard = session_write_lock(*session);
    ASSERT_TRUE(guard.has_value());
    // Written straight into the view. The caption has exactly as many bytes as the limit, so the
    // rest of the JSON takes the bookmark over it. This is an error, not a fall back to session
    // storage.
    guard->view().caption_by = std::string(4'194'304, 'c');
  }
  const auto saved = session_save_bookmark(*session, SaveView{}, std::nullopt);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind(), CoreErrorKind::Request);
  EXPECT_EQ(core_error_display(saved.error()), "serialized value exceeds its 4194304 byte limit");
}

TEST(SaveStorageName, NamesBothStorages) {
  // Pins the exact words, so changing either name fails here.
  EXPECT_EQ(save_storage_name(SaveStorage::Durable), "durable");
  EXPECT_EQ(save_storage_name(SaveStorage::Session), "session");
}

}  // namespace
}  // namespace session_bookmark_tests
}  // namespace tarnel::visual
