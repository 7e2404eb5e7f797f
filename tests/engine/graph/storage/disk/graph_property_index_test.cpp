/*
 * Checks how stored property indexes are named, found, cached and withdrawn, mostly through a fake
 * reader that needs no index files. The fake says which indexes exist and logs each open, so a
 * test can tell an answer from the caches from one that went to the reader. The state under test
 * is one caches object that passes through opens, skip sets and noted changes. An open fills the
 * index and snapshot caches, and a later change or added node makes the same open return null.
 */
#include "engine/graph/storage/disk/graph_property_index.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tarnel::engine {
namespace graph_property_index_tests {
namespace {

namespace fs = std::filesystem;

// The equality lookup returns the length of the searched text, so "abc" gives {3} and proves that
// the text reached the index. The prefix lookup ignores its argument.
class FakeIndex final : public StoredPropertyIndex {
 public:
  std::vector<std::uint32_t> lookup_eq(std::string_view text) const override {
    return {static_cast<std::uint32_t>(text.size())};
  }
  std::vector<std::uint32_t> lookup_prefix(std::string_view) const override { return {1, 2}; }
};

// A reader that finds typed indexes for the listed pairs and global indexes under the listed
// stems, fails for the listed stems, and counts every open.
struct FakeFiles {
  std::set<std::pair<std::string, std::string>> typed;
  std::set<std::string> global_stems;
  std::set<std::string> failing_stems;
  std::vector<std::string> opened;  // typed "T.p", global: the stem
  StoredPropertyIndexHandle index = std::make_shared<FakeIndex>();

  // Both lambdas capture `this`, so the FakeFiles must outlive the reader. Edits to its sets are
  // seen by readers made earlier.
  StoredIndexReader reader() {
    return {[this](const fs::path&, std::string_view type, std::string_view prop) {
              opened.push_back(std::string(type) + "." + std::string(prop));
              // Success holding an empty optional means that there is no such index. An error is a
              // separate outcome, which the global lambda below can also give.
              StoredIndexOpen r = std::optional<StoredPropertyIndexHandle>();
              if (typed.contains({std::string(type), std::string(prop)})) r = std::optional(index);
              return r;
            },
            [this](const std::vector<fs::path>& paths, std::string_view) {
              // The stem is the first path's file name without its suffix, so "stem_meta.bin"
              // gives "stem". This depends on the meta file being first in the list, an order that
              // a test below pins.
              std::string stem = paths.front().filename().string();
              stem.resize(stem.size() - std::string_view("_meta.bin").size());
              opened.push_back(stem);
              StoredIndexOpen r = std::optional<StoredPropertyIndexHandle>();
              // Failure is checked first, so a stem listed in both sets fails.
              if (failing_stems.contains(stem)) {
                r = std::unexpected(IoError::invalid_data("unreadable index"));
              } else if (global_stems.contains(stem)) {
                r = std::optional(index);
              }
              return r;
            }};
  }
};

// The fake reader never touches this path, and the test that uses the default reader expects to
// find nothing there.
const fs::path kDir = "/nonexistent/graph";
// Ten nodes now and ten recorded, matching the 10 given to `property_index_caches_new` in these
// tests.
constexpr NodeBounds kClean{10, 10};

TEST(StoredIndexNames, CurrentStemIsTheDigestOfTheProperty) {
  // sha256("tarnel-property-index-v2" 00 <u64 le length 4> "name"), computed independently.
  EXPECT_EQ(global_index_stem_v2("name"),
            "global_index_v2_44168004ee61e1a4cd84c98bdd47ea46e7c5401615123bf13b215b458dd4d338");
  EXPECT_NE(global_index_stem_v2("name"), global_index_stem_v2("names"));
}

// The space, the slash and each non-ASCII character turn into one underscore, counted by character
// and not by byte: the two bytes ending "caf\xc3\xa9" give "caf_", and the four between x and y
// give "x_y".
TEST(StoredIndexNames, OlderStemSanitisesOneUnderscorePerCharacter) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  // A hex escape in a literal runs on through any hex digits that follow. The `y` after `\x80`
  // ends it, but a letter from a to f there would become part of the escape.
  const std::vector<Case> cases = {
      {"kept", "Name-9z", "Name-9z"},
      {"space and slash", "a b/c", "a_b_c"},
      {"underscore itself", "a_b", "a_b"},
      {"two-byte character", "caf\xc3\xa9", "caf_"},
      {"four-byte character", "x\xf0\x9f\x98\x80y", "x_y"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sanitize_index_name(c.input), c.want);
  }
  const auto paths = global_index_paths("/g", "stem");
  // The order matters as well as the names, since a reader may take the front path as the meta
  // file.
  ASSERT_EQ(paths.size(), 4u);
  EXPECT_EQ(paths[0], fs::path("/g/stem_meta.bin"));
  EXPECT_EQ(paths[1], fs::path("/g/stem_keys.bin"));
  EXPECT_EQ(paths[2], fs::path("/g/stem_offsets.bin"));
  EXPECT_EQ(paths[3], fs::path("/g/stem_ids.bin"));
}

// No reader is passed here, so the default one answers.
TEST(StoredPropertyIndex, ThisEngineFindsNoIndexAndCachesThat) {
  auto caches = property_index_caches_new(10);
  EXPECT_FALSE(has_property_index(*caches, kDir, "Person", "name"));
  EXPECT_TRUE(caches->typed_indexes.empty());  // a probe fills no cache
  EXPECT_EQ(open_property_index(*caches, kDir, kClean, "Person", "name"), nullptr);
  EXPECT_EQ(open_global_property_index(*caches, kDir, kClean, "name"), nullptr);
  // A miss is stored as a null handle under its key. That keeps "looked for and absent" apart from
  // "not asked yet", which has no key. No snapshot is made for a miss.
  ASSERT_EQ(caches->typed_indexes.count({"Person", "name"}), 1u);
  EXPECT_EQ(caches->typed_indexes.at({"Person", "name"}), nullptr);
  ASSERT_EQ(caches->global_indexes.count("name"), 1u);
  EXPECT_EQ(caches->global_indexes.at("name"), nullptr);
  EXPECT_TRUE(caches->typed_snapshots.empty());
  EXPECT_TRUE(caches->global_snapshots.empty());
}

TEST(StoredPropertyIndex, OpensEachIndexOnceAndLooksUpThroughIt) {
  FakeFiles files;
  files.typed = {{"Person", "name"}};
  files.global_stems = {global_index_stem_v2("name")};
  const auto reader = files.reader();
  auto caches = property_index_caches_new(10);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(open_property_index(*caches, kDir, kClean, "Person", "name", reader), files.index);
    EXPECT_EQ(open_global_property_index(*caches, kDir, kClean, "name", reader), files.index);
  }
  // Three rounds of opens leave two log entries: the first round reaches the reader and the other
  // two are answered from the caches.
  EXPECT_EQ(files.opened, (std::vector<std::string>{"Person.name", global_index_stem_v2("name")}));
  EXPECT_EQ(disk_property_index_lookup_eq(*files.index, "abc"), (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(disk_property_index_lookup_prefix(*files.index, "a"),
            (std::vector<std::uint32_t>{1, 2}));
}

// The property name contains a space and a slash, so its older stem differs from the plain name.
// The older stem is tried after the current one is reported absent. An error on the current stem
// ends the search, which is why that case logs one open although an older index exists.
TEST(StoredPropertyIndex, GlobalStemOrder) {
  const std::string current = global_index_stem_v2("full name/x");
  const std::string older = "global_index_full_name_x";
  struct Case {
    const char* name;
    std::set<std::string> present;
    std::set<std::string> failing;
    bool found;
    std::vector<std::string> opened;
  };
  const std::vector<Case> cases = {
      {"current stem", {current, older}, {}, true, {current}},
      {"older stem after no current index", {older}, {}, true, {current, older}},
      {"neither", {}, {}, false, {current, older}},
      {"current stem fails: older not tried", {older}, {current}, false, {current}},
      {"older stem fails", {}, {older}, false, {current, older}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFiles files;
    files.global_stems = c.present;
    files.failing_stems = c.failing;
    // Each case needs fresh caches, because an answer remembered from one case would hide the
    // opens of the next.
    auto caches = property_index_caches_new(10);
    const auto got =
        open_global_property_index(*caches, kDir, kClean, "full name/x", files.reader());
    EXPECT_EQ(got != nullptr, c.found);
    EXPECT_EQ(files.opened, c.opened);
  }
}

// The reader could supply both indexes, so the null answers must come from the skip sets. The
// empty log shows that even the probe did not call the reader.
TEST(StoredPropertyIndex, SkipSetsNeedNoFileAccess) {
  FakeFiles files;
  files.typed = {{"Person", "name"}};
  files.global_stems = {global_index_stem_v2("name")};
  const auto reader = files.reader();
  auto caches = property_index_caches_new(10);
  caches->typed_skip.insert({"Person", "name"});
  caches->global_skip.insert("name");
  EXPECT_FALSE(has_property_index(*caches, kDir, "Person", "name", reader));
  EXPECT_EQ(open_property_index(*caches, kDir, kClean, "Person", "name", reader), nullptr);
  EXPECT_EQ(open_global_property_index(*caches, kDir, kClean, "name", reader), nullptr);
  EXPECT_TRUE(files.opened.empty());
}

// An error and plain absence end the same way. The global open fails, the typed open finds
// nothing, and both are kept as misses that outlast the files' later arrival.
TEST(StoredPropertyIndex, AFailedOpenIsNeverRetried) {
  FakeFiles files;
  files.failing_stems = {global_index_stem_v2("name")};
  auto caches = property_index_caches_new(10);
  EXPECT_EQ(open_global_property_index(*caches, kDir, kClean, "name", files.reader()), nullptr);
  EXPECT_EQ(open_property_index(*caches, kDir, kClean, "Person", "name", files.reader()), nullptr);
  // The files appear later: the cached misses still answer.
  files.failing_stems.clear();
  files.global_stems = {global_index_stem_v2("name")};
  files.typed = {{"Person", "name"}};
  EXPECT_EQ(open_global_property_index(*caches, kDir, kClean, "name", files.reader()), nullptr);
  EXPECT_EQ(open_property_index(*caches, kDir, kClean, "Person", "name", files.reader()), nullptr);
  // Both logged opens date from before the files appeared; the second pair of calls added none.
  EXPECT_EQ(files.opened.size(), 2u);
  // A probe still asks the files, without filling the cache.
  EXPECT_FALSE(has_property_index(*caches, kDir, "Person", "name", files.reader()));
}

// The current bound is compared with the recorded one: 11 against 10 is stale, since the index
// cannot cover the added node, while 9 against 10 is still served. A noted change names a node but
// no type or property, so it withdraws the typed and the global index alike.
TEST(StoredPropertyIndex, StaleAfterChangesOrAddedNodes) {
  struct Case {
    const char* name;
    NodeBounds bounds;
    bool note_change;
    bool served;
  };
  const std::vector<Case> cases = {
      {"unchanged", kClean, false, true},
      {"one node added past the recorded bound", {11, 10}, false, false},
      {"fewer nodes than recorded", {9, 10}, false, true},
      {"a node changed", kClean, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFiles files;
    files.typed = {{"Person", "name"}};
    files.global_stems = {global_index_stem_v2("name")};
    const auto reader = files.reader();
    auto caches = property_index_caches_new(10);
    // Snapshots are taken while the graph is clean...
    ASSERT_NE(open_property_index(*caches, kDir, kClean, "Person", "name", reader), nullptr);
    ASSERT_NE(open_global_property_index(*caches, kDir, kClean, "name", reader), nullptr);
    // ...and the change or the added node must still be seen.
    if (c.note_change) property_index_note_change(*caches, 3);
    EXPECT_EQ(open_property_index(*caches, kDir, c.bounds, "Person", "name", reader) != nullptr,
              c.served);
    EXPECT_EQ(open_global_property_index(*caches, kDir, c.bounds, "name", reader) != nullptr,
              c.served);
    // A stale index still exists: the probe says so.
    EXPECT_TRUE(has_property_index(*caches, kDir, "Person", "name", reader));
  }
}

// A snapshot left in place would let later opens answer as if nothing had changed, so both maps
// have to be emptied when the node is recorded.
TEST(StoredPropertyIndex, NoteChangeRecordsTheNodeAndDropsBothSnapshotCaches) {
  FakeFiles files;
  files.typed = {{"Person", "name"}};
  files.global_stems = {global_index_stem_v2("name")};
  auto caches = property_index_caches_new(10);
  ASSERT_NE(open_property_index(*caches, kDir, kClean, "Person", "name", files.reader()), nullptr);
  ASSERT_NE(open_global_property_index(*caches, kDir, kClean, "name", files.reader()), nullptr);
  // Both maps must hold an entry here, or finding them empty after the change would prove nothing.
  EXPECT_EQ(caches->typed_snapshots.size(), 1u);
  EXPECT_EQ(caches->global_snapshots.size(), 1u);
  property_index_note_change(*caches, 7);
  EXPECT_TRUE(caches->typed_snapshots.empty());
  EXPECT_TRUE(caches->global_snapshots.empty());
  EXPECT_TRUE(caches->tracker->changed.contains(7));
  EXPECT_EQ(caches->tracker->counter, 1u);
}

}  // namespace
}  // namespace graph_property_index_tests
}  // namespace tarnel::engine
