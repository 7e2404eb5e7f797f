/*
 * Runs the saved-query store against real files in a temporary directory, from choosing the file
 * for a graph to saving, finding, deleting and recording runs. A graph path and the environment
 * together select the store file when the handle is built, so the variables are set before
 * query_store_file is called. Operations then take that handle, and the tests read the file back
 * to check what reached the disk. Refusals are compared by text, and are usually followed by a
 * check that the file is absent or unchanged.
 */
#include "visual-cli/saved_queries/store_operations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/fixtures/fixture_dir.h"
#include "tests/fixtures/scoped_env.h"
#include "visual-cli/saved_queries/query_store.h"
#include "visual-cli/views/views_dir.h"

namespace tarnel::server {
namespace query_store_test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNoStore =
    "no saved-query store on this machine: no config directory could be resolved. Set "
    "TARNEL_VISUAL_CONFIG_DIR to a writable directory to enable it.";

// Reads the raw bytes, without newline translation, so texts can be compared exactly. A file that
// can't be opened gives an empty string.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A store under a fresh configuration directory, for a graph file or any other graph text.
struct StoreFixture {
  // Members are initialised in the order declared: the directory must exist before the variable
  // points into it, and the variable must be set before the handle is built from it. Moving
  // `store` up would resolve the store file from the surrounding environment.
  fixtures::FixtureDir dir;
  fixtures::ScopedEnv config{"TARNEL_VISUAL_CONFIG_DIR", (dir.path() / "cfg").c_str()};
  fs::path graph = dir.write("graphs/g.trn", "graph");
  std::shared_ptr<QueryStore> store = query_store_file(graph.string());

  // A file that can't be decoded records a test failure and gives an empty StoreFile, so the
  // caller continues without dereferencing an error.
  [[nodiscard]] StoreFile read() const {
    auto file = deserialize_store_file_from_json(file_text(*store->store_file));
    EXPECT_TRUE(file.has_value());
    return file ? *file : StoreFile{};
  }
};

std::string message_of(const QueryStoreError& error) { return query_store_error_text(error); }

TEST(QueryStoreFile, BindsAGraphFileByItsCanonicalPathAndAnythingElseToTheUnboundFile) {
  const fixtures::FixtureDir dir;
  const fixtures::ScopedEnv config("TARNEL_VISUAL_CONFIG_DIR", (dir.path() / "cfg").c_str());
  const auto file = dir.write("graphs/g.trn", "x");
  const auto bound = query_store_file(file.string());
  ASSERT_TRUE(bound->canonical_graph_path.has_value());
  EXPECT_EQ(*bound->canonical_graph_path, fs::canonical(file).string());
  ASSERT_TRUE(bound->store_file.has_value());
  const std::string name = bound->store_file->filename().string();
  // Sixteen lowercase hex digits plus the five characters of ".json" make 21.
  ASSERT_EQ(name.size(), 21u);
  EXPECT_TRUE(name.ends_with(".json"));
  EXPECT_EQ(name.substr(0, 16).find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(bound->store_file->parent_path(), dir.path() / "cfg");
  // The same file through another spelling, a symbolic link or a relative path binds alike.
  const auto again = query_store_file((dir.path() / "graphs" / ".." / "graphs" / "g.trn").string());
  EXPECT_EQ(again->store_file, bound->store_file);
  // Handles are compared by store file, so a graph reached through a link keeps its saved queries
  // instead of starting a second list.
  fs::create_symlink(file, dir.path() / "link.trn");
  EXPECT_EQ(query_store_file((dir.path() / "link.trn").string())->store_file, bound->store_file);
  const fs::path relative = fs::relative(file, fs::current_path());
  EXPECT_EQ(query_store_file(relative.string())->store_file, bound->store_file);

  // The first path exists but is a directory, the second doesn't exist. Neither can be bound as a
  // graph file, so both share one fallback store.
  for (const fs::path& other : {dir.path() / "graphs", dir.path() / "nothing.trn"}) {
    const auto unbound = query_store_file(other.string());
    EXPECT_FALSE(unbound->canonical_graph_path.has_value());
    EXPECT_EQ(unbound->store_file, dir.path() / "cfg" / "_unbound.json");
  }
}

// Separate handles must agree on the lock, since each operation receives only its own handle. The
// lock follows the store file: a path that doesn't exist falls to the unbound file and so gets a
// different one.
TEST(QueryStoreFile, HandlesOfOneStoreFileShareOneLock) {
  StoreFixture fixture;
  const auto second = query_store_file(fixture.graph.string());
  EXPECT_EQ(second->lock, fixture.store->lock);
  const auto other = query_store_file((fixture.dir.path() / "nothing").string());
  EXPECT_NE(other->lock, fixture.store->lock);
}

TEST(QueryStoreDir, ReadsTheVariableThenTheAbsoluteDataFolderThenHome) {
  const fixtures::FixtureDir dir;
  {
    const fixtures::ScopedEnv config("TARNEL_VISUAL_CONFIG_DIR", (dir.path() / "c").c_str());
    EXPECT_EQ(queries_dir(), dir.path() / "c");
  }
  // An empty variable counts as unset for the queries directory, so the lookup moves on to the
  // data folder. It stays in force for both blocks below.
  const fixtures::ScopedEnv empty("TARNEL_VISUAL_CONFIG_DIR", "");
  const fixtures::ScopedEnv home("HOME", (dir.path() / "home").c_str());
  {
    const fixtures::ScopedEnv xdg("XDG_DATA_HOME", (dir.path() / "data").c_str());
    EXPECT_EQ(queries_dir(), dir.path() / "data" / "tarnel-visual" / "queries");
  }
  {
    // A relative data folder is passed over.
    const fixtures::ScopedEnv xdg("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(queries_dir(),
              dir.path() / "home" / ".local" / "share" / "tarnel-visual" / "queries");
  }
}

// The two directories differ only in how they treat an empty variable. Unset, both land under the
// data folder; empty, views_dir gives the relative path "views" while queries_dir still falls back
// to the data folder.
TEST(QueryStoreDir, TheSavedViewsShareTheDataFolderButNotTheVariablesRule) {
  const fixtures::FixtureDir dir;
  const fixtures::ScopedEnv unset("TARNEL_VISUAL_CONFIG_DIR", nullptr);
  const fixtures::ScopedEnv home("HOME", (dir.path() / "home").c_str());
  const fixtures::ScopedEnv xdg("XDG_DATA_HOME", "relative/data");
  const fs::path data = dir.path() / "home" / ".local" / "share";
  EXPECT_EQ(user_data_dir(), data);
  EXPECT_EQ(views_dir(), data / "tarnel-visual" / "views");
  EXPECT_EQ(queries_dir(), data / "tarnel-visual" / "queries");
  // Set after the checks above, this replaces the unset state for the last two expectations.
  const fixtures::ScopedEnv empty("TARNEL_VISUAL_CONFIG_DIR", "");
  EXPECT_EQ(views_dir(), fs::path("views"));
  EXPECT_EQ(queries_dir(), data / "tarnel-visual" / "queries");
}

TEST(QueryStoreSave, ChecksTheNameFirstThenTheQueryThenItsSize) {
  StoreFixture fixture;
  const QueryStore& store = *fixture.store;
  struct Case {
    std::string name;
    std::string query;
    std::string message;
  };
  // The first row is blank in both name and query, and the name's message wins. Its name includes
  // U+3000, a wide space, so trimming isn't limited to ASCII. The last row is one byte over the
  // ceiling of 65536.
  const Case cases[] = {
      {" \t\u3000", " ", "a saved query needs a name"},
      {"", "RETURN 1", "a saved query needs a name"},
      {"q", " \n", "a saved query needs a query"},
      {"q", std::string(65'537, 'x'),
       "that query is 65537 bytes, past the 65536 byte ceiling for one saved query."},
  };
  for (const Case& c : cases) {
    auto saved = query_store_save(store, c.name, c.query);
    ASSERT_FALSE(saved.has_value()) << c.message;
    EXPECT_EQ(saved.error().kind, QueryStoreError::Kind::Message);
    EXPECT_EQ(message_of(saved.error()), c.message);
  }
  // None of the refused saves may have created the file.
  EXPECT_FALSE(fs::exists(*store.store_file));
  // The ceiling itself is allowed: 65536 bytes pass where 65537 were refused.
  auto largest = query_store_save(store, "big", std::string(65'536, 'x'));
  ASSERT_TRUE(largest.has_value()) << message_of(largest.error());
}

TEST(QueryStoreSave, TrimsTheNameKeepsTheQueryAndReplacesInPlaceAtTheCeiling) {
  StoreFixture fixture;
  const QueryStore& store = *fixture.store;
  auto first = query_store_save(store, " q1 ", " MATCH (n) RETURN n ");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->name, "q1");
  EXPECT_EQ(first->query, " MATCH (n) RETURN n ");
  // With q1 already stored, the loop adds q2 to q64 and fills the list to its ceiling of 64.
  for (int i = 2; i <= 64; ++i) {
    ASSERT_TRUE(query_store_save(store, "q" + std::to_string(i), "RETURN 1").has_value());
  }
  // Saving an existing name replaces its entry, so it must succeed on a full list. The count stays
  // at 64 and q1 keeps the front position, while the new name q65 below is refused.
  auto again = query_store_save(store, "q1", "RETURN 2");
  ASSERT_TRUE(again.has_value()) << message_of(again.error());
  StoreFile file = fixture.read();
  ASSERT_EQ(file.saved.size(), 64u);
  EXPECT_EQ(file.saved.front().name, "q1");
  EXPECT_EQ(file.saved.front().query, "RETURN 2");
  EXPECT_EQ(file.graph_path, store.canonical_graph_path);
  EXPECT_EQ(file.graph_label, store.graph);
  auto over = query_store_save(store, "q65", "RETURN 1");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(message_of(over.error()),
            "this graph already has 64 saved queries, which is the ceiling. Delete one before "
            "saving another.");
  EXPECT_EQ(query_store_find(store, "q1").value(), "RETURN 2");
  // Saving trims the name but finding doesn't, so " q1" matches nothing. An absent name is a
  // successful lookup holding an empty optional, not an error.
  EXPECT_EQ(query_store_find(store, " q1").value(), std::nullopt);
}

TEST(QueryStoreSave, WritesThePrettyFileAndLeavesNoStagingFile) {
  StoreFixture fixture;
  ASSERT_TRUE(query_store_save(*fixture.store, "a", "RETURN \"1\"").has_value());
  const std::string text = file_text(*fixture.store->store_file);
  const StoreFile file = fixture.read();
  // Decoding the file and encoding it again must give the same bytes, which ties the writer to
  // store_file_pretty_text.
  EXPECT_EQ(text, store_file_pretty_text(file));
  EXPECT_TRUE(text.starts_with("{\n  \"version\": 1,\n  \"graph_path\": \""));
  EXPECT_NE(text.find("\"saved\": [\n    {\n      \"name\": \"a\",\n      \"query\": \"RETURN "
                      "\\\"1\\\"\",\n      \"saved_at\": "),
            std::string::npos);
  // The text ends at the closing brace, with no final newline, and an empty history is written as
  // an empty array.
  EXPECT_TRUE(text.ends_with("\n    }\n  ],\n  \"history\": []\n}"));
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(fixture.store->store_file->parent_path())) {
    (void)entry;
    ++entries;
  }
  // Only the store file itself may remain in the directory; a leftover staging file would make the
  // count 2.
  EXPECT_EQ(entries, 1u);
}

TEST(QueryStoreDelete, RemovesEveryEntryOfTheNameAndWritesNothingForAnAbsentOne) {
  StoreFixture fixture;
  const QueryStore& store = *fixture.store;
  // Deleting from a store that has no file yet answers false, not an error, and must not create
  // the file.
  EXPECT_EQ(query_store_delete(store, "nothing").value(), false);
  EXPECT_FALSE(fs::exists(*store.store_file));
  // Two entries of one name, as a hand edit can leave them.
  StoreFile twice;
  // Saving replaces an entry of the same name, so the duplicate has to be written straight to the
  // file.
  twice.saved = {{"q", "RETURN 1", 1}, {"r", "RETURN 2", 2}, {"q", "RETURN 3", 3}};
  fixture.dir.write("cfg/" + store.store_file->filename().string(), store_file_pretty_text(twice));
  const auto before = fs::last_write_time(*store.store_file);
  const std::string bytes = file_text(*store.store_file);
  // The name isn't trimmed here either, so " q" is absent. The file already holds the pretty text,
  // so a needless rewrite could leave identical bytes; the write time is compared to catch that.
  EXPECT_EQ(query_store_delete(store, " q").value(), false);
  EXPECT_EQ(file_text(*store.store_file), bytes);
  EXPECT_EQ(fs::last_write_time(*store.store_file), before);
  // One call removes both entries named "q" and leaves "r".
  EXPECT_EQ(query_store_delete(store, "q").value(), true);
  const StoreFile after = fixture.read();
  ASSERT_EQ(after.saved.size(), 1u);
  EXPECT_EQ(after.saved[0].name, "r");
}

TEST(QueryStoreRecordRun, SkipsBlankAndOversizedTextsAndKeepsTwentyDistinctRuns) {
  StoreFixture fixture;
  const QueryStore& store = *fixture.store;
  // Skipped texts count as success and write nothing. The third is still 65537 bytes once its
  // outer spaces are trimmed, so it is too long either way.
  for (const std::string& skipped :
       {std::string(), std::string(" \n "), "  " + std::string(65'537, 'x') + "  "}) {
    EXPECT_TRUE(query_store_record_run(store, skipped).has_value());
  }
  EXPECT_FALSE(fs::exists(*store.store_file));
  // The twenty-first run pushes out the oldest, leaving "RETURN 21" down to "RETURN 2", each
  // trimmed.
  for (int i = 1; i <= 21; ++i) {
    ASSERT_TRUE(query_store_record_run(store, " RETURN " + std::to_string(i) + " ").has_value());
  }
  // Running 15 again moves it to the front instead of adding a copy. The list becomes 15, 21, 20
  // and so on down to 2, still 20 long. If the old copy counted towards the limit, "RETURN 2"
  // would have been dropped.
  ASSERT_TRUE(query_store_record_run(store, "RETURN 15").has_value());
  const StoreFile file = fixture.read();
  ASSERT_EQ(file.history.size(), 20u);
  EXPECT_EQ(file.history[0].query, "RETURN 15");
  EXPECT_EQ(file.history[1].query, "RETURN 21");
  EXPECT_EQ(file.history[19].query, "RETURN 2");
  EXPECT_EQ(std::count_if(file.history.begin(), file.history.end(),
                          [](const QueryHistoryEntry& e) { return e.query == "RETURN 15"; }),
            1);
}

TEST(QueryStoreOpen, AMissingFileIsAnEmptyStoreAndADamagedOneIsLeftAlone) {
  StoreFixture fixture;
  const QueryStore& store = *fixture.store;
  auto empty = query_store_load(store);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->graph_label, store.graph);
  EXPECT_TRUE(empty->saved.empty());
  // Loading a missing store must not create its directory.
  EXPECT_FALSE(fs::exists(fixture.dir.path() / "cfg"));

  // The text is cut off before its closing brace, and `saved` is a number instead of a list.
  const std::string damaged = "{\"version\": 1, \"saved\": 5";
  fixture.dir.write("cfg/" + store.store_file->filename().string(), damaged);
  const std::string expected_start =
      store.store_file->string() + " is not a saved-query file this version can read (";
  const std::string expected_end = "). It has been left alone; move it aside to start a new one.";
  // Only the start and end of the message are fixed; the decoder's own reason stands between the
  // parentheses and is left open.
  const auto check = [&](const QueryStoreError& error) {
    EXPECT_EQ(error.kind, QueryStoreError::Kind::Message);
    EXPECT_TRUE(error.text.starts_with(expected_start)) << error.text;
    EXPECT_TRUE(error.text.ends_with(expected_end)) << error.text;
  };
  // Operations that would write must refuse as loading does. Treating the damaged file as empty
  // would overwrite whatever could still be recovered by hand.
  check(query_store_load(store).error());
  check(query_store_save(store, "q", "RETURN 1").error());
  check(query_store_delete(store, "q").error());
  check(query_store_record_run(store, "RETURN 1").error());
  EXPECT_EQ(file_text(*store.store_file), damaged);
}

TEST(QueryStoreOpen, ADirectoryInTheFilesPlaceIsAnIoError) {
  StoreFixture fixture;
  // A directory where the file belongs makes the read itself fail, which is reported as kind Io,
  // apart from the Message kind used for undecodable content. The common prefix is part of the
  // text from query_store_error_text.
  fs::create_directories(*fixture.store->store_file);
  auto loaded = query_store_load(*fixture.store);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().kind, QueryStoreError::Kind::Io);
  EXPECT_TRUE(message_of(loaded.error()).starts_with("the saved-query store could not be read: "))
      << message_of(loaded.error());
}

TEST(QueryStoreWrite, UnboundGraphsStoreANullPath) {
  StoreFixture fixture;
  // A directory isn't bound as a graph file, so this handle writes to the unbound store.
  const auto unbound = query_store_file((fixture.dir.path() / "graphs").string());
  ASSERT_TRUE(query_store_save(*unbound, "q", "RETURN 1").has_value());
  const std::string text = file_text(fixture.dir.path() / "cfg" / "_unbound.json");
  EXPECT_NE(text.find("\"graph_path\": null"), std::string::npos);
}

TEST(QueryStoreWrite, RefusesANewGraphAtFiveHundredTwelveFilesButNotAnOldOne) {
  StoreFixture fixture;
  const QueryStore& store = *fixture.store;
  ASSERT_TRUE(query_store_save(store, "q", "RETURN 1").has_value());
  // The store's own file plus these 511 make exactly 512, the ceiling.
  for (int i = 0; i < 511; ++i) fixture.dir.write("cfg/other" + std::to_string(i) + ".json", "{}");
  // Staging files and other extensions are not counted.
  fixture.dir.write("cfg/x.tmp99", "");
  fixture.dir.write("cfg/X.JSON", "");
  // A graph that already has a file adds none, so it can still write at the ceiling.
  ASSERT_TRUE(query_store_save(store, "r", "RETURN 2").has_value());
  // This handle resolves to _unbound.json, which doesn't exist yet and would be file 513.
  // Recording a run creates a file just as saving does, so it meets the same limit.
  const auto newcomer = query_store_file((fixture.dir.path() / "graphs").string());
  auto refused = query_store_record_run(*newcomer, "RETURN 1");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(message_of(refused.error()),
            "the saved-query store already holds 512 graphs (ceiling 512) and this graph has none "
            "yet. Run `tarnel-visual queries prune` to drop the ones whose graph is gone, or "
            "`tarnel-visual queries rm <file>`.");
  EXPECT_FALSE(fs::exists(fixture.dir.path() / "cfg" / "_unbound.json"));
}

TEST(QueryStoreWrite, RefusesAFileOverItsCeilingAndKeepsTheOldOne) {
  StoreFixture fixture;
  const QueryStore& store = *fixture.store;
  // Four queries of 65000 bytes make 260000, which with names and JSON around them still fits
  // under 262144. Each is also below the ceiling for a single query, so only the file's limit is
  // tested.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(
        query_store_save(store, "q" + std::to_string(i), std::string(65'000, 'a')).has_value());
  }
  const std::string before = file_text(*store.store_file);
  auto refused = query_store_save(store, "q5", std::string(65'000, 'b'));
  ASSERT_FALSE(refused.has_value());
  const std::string message = message_of(refused.error());
  // A fifth query brings the total to 325000 bytes plus the surrounding JSON. The last digits
  // depend on the temporary path stored in the file, so only the leading ones are compared.
  EXPECT_TRUE(message.starts_with("this graph's saved queries would be 325")) << message;
  EXPECT_TRUE(message.ends_with(
      " bytes, past the 262144 byte ceiling for one store file. Delete some before saving more."))
      << message;
  EXPECT_EQ(file_text(*store.store_file), before);
}

TEST(QueryStoreOpen, WithoutAnyDirectoryEveryOperationRefuses) {
  // A handle built by hand has no store file, the state in which no configuration directory could
  // be resolved.
  QueryStore store;
  store.graph = "g";
  EXPECT_EQ(message_of(query_store_load(store).error()), kNoStore);
  EXPECT_EQ(message_of(query_store_find(store, "q").error()), kNoStore);
  EXPECT_EQ(message_of(query_store_save(store, "q", "RETURN 1").error()), kNoStore);
  EXPECT_EQ(message_of(query_store_delete(store, "q").error()), kNoStore);
  EXPECT_EQ(message_of(query_store_record_run(store, "RETURN 1").error()), kNoStore);
  // Blank text is skipped before the store file is looked for, so it succeeds even here.
  EXPECT_TRUE(query_store_record_run(store, "  ").has_value());
}

}  // namespace
}  // namespace query_store_test
}  // namespace tarnel::server
