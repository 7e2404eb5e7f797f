/*
 * Writes small disk-graph directories into temporary folders, loads them with load_disk_graph_dir
 * and checks the resulting graph or the reported error. Each loader test starts from the graph of
 * people() and changes a few fixture fields; load_written then writes and loads it, and nodes_of
 * reads the type index back. The tests of timing output, the decompression cache and read-only
 * folders write the directory and call the loader in separate steps, so that environment
 * variables, stderr capture or permission bits can be arranged in between. One further test checks
 * the format of a timing line without a graph.
 */
#include "engine/graph/io/directory/dir_loader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/load_timing.h"
#include "engine/graph/storage/disk/disk_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tests/fixtures/scoped_env.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "tools/graph_writer/zstd_frames.h"

namespace tarnel::engine {
namespace dir_loader_tests {
namespace {

using fixtures::DirGraphFixture;
using fixtures::FixtureDir;

using fixtures::ScopedEnv;

// Slot 3 is a Person marked false, and it must never show up in an index: the tests expect Person
// {0, 1}, not {0, 1, 3}. Node 0 has two outgoing edges, which lets a test check the order of
// neighbours.
DirGraphFixture people() {
  DirGraphFixture g;
  g.nodes = {{"Person"}, {"Person"}, {"City"}, {"Person", false}};
  g.edges = {{0, 2, "LIVES_IN"}, {1, 2, "LIVES_IN"}, {0, 1, "KNOWS"}};
  return g;
}

// An unknown type gives an empty vector rather than a failure, so tests can compare the result
// directly even when the type has no entry.
std::vector<std::uint32_t> nodes_of(const DirGraph& graph, std::string_view type) {
  const auto list = type_index_lookup(graph.type_index, type);
  if (!list) return {};
  return node_list_to_vec(*list);
}

// The graph goes into the subfolder g, which leaves the rest of the fixture folder free for other
// files. A load error is passed on unchecked, because many tests expect one.
Result<std::shared_ptr<DirGraph>, IoError> load_written(const FixtureDir& dir,
                                                        const DirGraphFixture& g) {
  fixtures::write_dir_graph(dir.path() / "g", g);
  return load_disk_graph_dir(dir.path() / "g");
}

TEST(LoadDiskGraphDir, LoadsTheFlatLayout) {
  FixtureDir dir;
  const auto graph = load_written(dir, people());
  ASSERT_TRUE(graph.has_value()) << graph.error().message;
  const DiskGraph* disk = backend_disk_graph((*graph)->backend);
  // This has to be an ASSERT, since the lines below dereference the pointer.
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(disk->directory, dir.path() / "g");
  EXPECT_EQ(nodes_of(**graph, "Person"), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(nodes_of(**graph, "City"), (std::vector<std::uint32_t>{2}));
  // Neighbours are compared in order: node 2 through LIVES_IN comes first, then node 1 through
  // KNOWS.
  EXPECT_EQ(storage_neighbors((*graph)->backend, 0, Direction::Outgoing),
            (std::vector<std::uint32_t>{2, 1}));
  EXPECT_TRUE((*graph)->interner.contains(InternedKey::of("KNOWS")));
}

TEST(LoadDiskGraphDir, LoadsTheGenerationNamedByCurrent) {
  FixtureDir dir;
  DirGraphFixture g = people();
  g.generation = "gen_00000000000000000001";
  const auto graph = load_written(dir, g);
  ASSERT_TRUE(graph.has_value()) << graph.error().message;
  const DiskGraph* disk = backend_disk_graph((*graph)->backend);
  ASSERT_NE(disk, nullptr);
  // The backend remembers the directory it was asked to open, not the generation.
  EXPECT_EQ(disk->directory, dir.path() / "g");
  // The path handed to the loader is the outer directory, so finding these nodes shows that the
  // files were reached through the generation name.
  EXPECT_EQ(nodes_of(**graph, "Person"), (std::vector<std::uint32_t>{0, 1}));
}

// The text does end in a line feed, so it passes the newline check. The carriage return then
// remains as part of the name and makes it invalid. The generation itself is written normally,
// which leaves CURRENT as the cause of the refusal.
TEST(LoadDiskGraphDir, RefusesBadCurrentBeforeReadingAnything) {
  FixtureDir dir;
  DirGraphFixture g = people();
  g.generation = "gen_00000000000000000001";
  g.current_text = "gen_00000000000000000001\r\n";
  const auto graph = load_written(dir, g);
  ASSERT_FALSE(graph.has_value());
  EXPECT_EQ(graph.error().message, "CURRENT contains an invalid generation name");
}

// Both layouts must give the same text and kind. In the generation case the error is not the one
// about an incomplete generation, because that check is satisfied by metadata.json; the absent
// count record is noticed later.
TEST(LoadDiskGraphDir, RefusesADirectoryWithoutTheCountRecord) {
  const std::string expected =
      "Directory does not contain a valid disk graph (missing disk_graph_meta.json)";
  for (const bool in_generation : {false, true}) {
    SCOPED_TRACE(in_generation ? "generation" : "flat");
    FixtureDir dir;
    DirGraphFixture g = people();
    g.omit_disk_meta = true;
    if (in_generation) g.generation = "gen_00000000000000000007";
    const auto graph = load_written(dir, g);
    ASSERT_FALSE(graph.has_value());
    EXPECT_EQ(graph.error().message, expected);
    EXPECT_EQ(graph.error().kind, IoErrorKind::InvalidData);
  }
}

// The graph files are the same in each case and only the recorded mode changes. A known mode other
// than disk is reported as a contradiction with the layout, while an unknown mode gets a message
// of its own that lists the known ones.
TEST(LoadDiskGraphDir, RefusesMetadataThatContradictsTheLayout) {
  struct Case {
    std::string name;
    std::string metadata;
    std::string expected;
  };
  // Takes the mode as the loader reports it, not as the file spells it: a recorded "default" is
  // read as memory, so its message names 'memory'.
  const auto mode_error = [](std::string_view mode) {
    return "disk graph metadata records storage mode '" + std::string(mode) +
           "', but this is a disk-graph directory, whose only valid mode is 'disk'. Refusing to "
           "load a graph whose metadata contradicts its own layout — restore metadata.json from a "
           "backup or rebuild the graph.";
  };
  const std::vector<Case> cases = {
      {"memory", R"({"storage_mode":"memory"})", mode_error("memory")},
      {"default means memory", R"({"storage_mode":"default"})", mode_error("memory")},
      {"mapped", R"({"storage_mode":"mapped"})", mode_error("mapped")},
      {"unknown", R"({"storage_mode":"tape"})",
       "graph metadata records storage mode 'tape', which this build does not recognise (known "
       "modes: 'memory', 'mapped', 'disk'). The graph was probably written by a newer tarnel — "
       "upgrade tarnel, or rebuild the graph from its source."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir;
    DirGraphFixture g = people();
    g.metadata_json = c.metadata;
    const auto graph = load_written(dir, g);
    ASSERT_FALSE(graph.has_value());
    EXPECT_EQ(graph.error().message, c.expected);
  }
  // The counterpart to the refusals: the same graph loads once the mode is disk, so the errors
  // above come from the mode and not from the fixture.
  FixtureDir dir;
  DirGraphFixture g = people();
  g.metadata_json = R"({"storage_mode":"disk"})";
  const auto graph = load_written(dir, g);
  EXPECT_TRUE(graph.has_value()) << graph.error().message;
}

// The text is well-formed JSON, but user_schema_version holds a string that the reader does not
// accept. Only the position part of the message is checked, so the exact column and the wording
// around it stay open.
TEST(LoadDiskGraphDir, ReportsTheJsonReadersTextForBrokenMetadata) {
  FixtureDir dir;
  DirGraphFixture g = people();
  g.metadata_json = R"({"user_schema_version":"x"})";
  const auto graph = load_written(dir, g);
  ASSERT_FALSE(graph.has_value());
  EXPECT_EQ(graph.error().kind, IoErrorKind::InvalidData);
  EXPECT_NE(graph.error().message.find("line 1 column"), std::string::npos)
      << graph.error().message;
}

TEST(LoadDiskGraphDir, LoadsWithoutMetadataUsingDefaults) {
  FixtureDir dir;
  DirGraphFixture g = people();
  g.metadata_json.reset();
  // A type metadata sidecar is only read beside metadata.json: this broken one is never opened.
  g.extra_files["node_type_metadata.bin.zst"] = "not zstd";
  const auto graph = load_written(dir, g);
  ASSERT_TRUE(graph.has_value()) << graph.error().message;
  EXPECT_TRUE((*graph)->node_type_metadata->empty());
  // The City lookup still works, so the node types do not depend on metadata.json.
  EXPECT_EQ(nodes_of(**graph, "City"), (std::vector<std::uint32_t>{2}));
}

// The binary form takes precedence: with both files present, malformed JSON does no harm. When the
// form in use is itself broken the load fails with InvalidData, since there is no other source for
// the names.
TEST(LoadDiskGraphDir, ReadsTheInternerFromEitherForm) {
  struct Case {
    std::string name;
    fixtures::InternerForm form;
    // A value replaces the text the writer would otherwise produce; nullopt keeps the regular
    // file.
    std::optional<std::string> json_raw;
    std::optional<std::string> bin_raw;
    std::string error_part;  // empty: loads
  };
  // The two broken binary files fail at different steps. The empty one is already refused as a
  // zstd section, while the compressed plain bytes unpack correctly and are then refused for
  // lacking the frame.
  const std::vector<Case> cases = {
      {"json", fixtures::InternerForm::Json, std::nullopt, std::nullopt, ""},
      {"binary", fixtures::InternerForm::Binary, std::nullopt, std::nullopt, ""},
      {"binary wins over malformed json", fixtures::InternerForm::Both, "{not json", std::nullopt,
       ""},
      {"json whose values are not strings", fixtures::InternerForm::Json, R"({"0": 5})",
       std::nullopt, "expected a string"},
      {"json with trailing text", fixtures::InternerForm::Json, R"({"0":"Person"} x)", std::nullopt,
       "trailing characters"},
      {"empty binary file", fixtures::InternerForm::Binary, std::nullopt, "",
       "invalid zstd section"},
      {"binary without the frame", fixtures::InternerForm::Binary, std::nullopt,
       fixtures::zstd_compress("plain bytes"), "unframed disk sidecar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir;
    DirGraphFixture g = people();
    g.interner = c.form;
    g.interner_json_raw = c.json_raw;
    g.interner_bin_raw = c.bin_raw;
    const auto graph = load_written(dir, g);
    if (c.error_part.empty()) {
      ASSERT_TRUE(graph.has_value()) << graph.error().message;
      // The index holds the right nodes only if the type keys in the node slots resolve to the
      // names read from the interner.
      EXPECT_EQ(nodes_of(**graph, "Person"), (std::vector<std::uint32_t>{0, 1}));
    } else {
      ASSERT_FALSE(graph.has_value());
      EXPECT_EQ(graph.error().kind, IoErrorKind::InvalidData);
      // Only a part is searched for, because the full message may carry further text such as a
      // position.
      EXPECT_NE(graph.error().message.find(c.error_part), std::string::npos)
          << graph.error().message;
    }
  }
}

// The node lists alone could not show the source, since the rebuilt index also gives Person {0,
// 1}. The non-null mapped pointer and the Mapped form of the list prove that the raw file is in
// use.
TEST(LoadDiskGraphDir, TakesTheRawTypeIndexFirst) {
  FixtureDir dir;
  DirGraphFixture g = people();
  g.raw_type_indices = true;
  const auto graph = load_written(dir, g);
  ASSERT_TRUE(graph.has_value()) << graph.error().message;
  ASSERT_NE((*graph)->type_index.mapped, nullptr);
  EXPECT_EQ(type_index_lookup((*graph)->type_index, "Person")->form(), TypeNodeList::Form::Mapped);
  EXPECT_EQ(nodes_of(**graph, "Person"), (std::vector<std::uint32_t>{0, 1}));
}

// The payload unpacks and begins with a magic, but what follows is not an index. Unlike a broken
// interner this is not fatal, because the same lists can be derived from the node slots. The
// rebuilt Person list is {0, 1}, without slot 3.
TEST(LoadDiskGraphDir, RebuildsTheTypeIndexWhenItsSidecarIsCorrupt) {
  FixtureDir dir;
  DirGraphFixture g = people();
  g.type_indices_zst_raw = fixtures::zstd_compress("TRNTIDX1 but nothing after it");
  const auto graph = load_written(dir, g);
  ASSERT_TRUE(graph.has_value()) << graph.error().message;
  EXPECT_EQ((*graph)->type_index.mapped, nullptr);
  EXPECT_EQ(nodes_of(**graph, "Person"), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(nodes_of(**graph, "City"), (std::vector<std::uint32_t>{2}));
}

// With Person missing from the interner, nodes 0 and 1 carry a type key that has no name. They are
// skipped rather than failing the load, and City keeps its node.
TEST(LoadDiskGraphDir, LeavesNodesOfUnknownTypesOutOfTheRebuiltIndex) {
  FixtureDir dir;
  DirGraphFixture g = people();
  g.interner_json_raw = fixtures::interner_json_text({"City", "LIVES_IN", "KNOWS"});
  const auto graph = load_written(dir, g);
  ASSERT_TRUE(graph.has_value()) << graph.error().message;
  EXPECT_TRUE(nodes_of(**graph, "Person").empty());
  EXPECT_EQ(nodes_of(**graph, "City"), (std::vector<std::uint32_t>{2}));
}

// The JSON lists name, Zip, age, and the schema must hold Zip, age, name. Comparison is by byte,
// so the capital Z (90) sorts before the small a (97); an order that ignored case would put Zip
// last.
TEST(LoadDiskGraphDir, BuildsSchemasWithPropertyNamesInByteOrder) {
  FixtureDir dir;
  DirGraphFixture g = people();
  g.metadata_json =
      R"({"node_type_metadata":{"Person":{"name":"string","Zip":"int64","age":"int64"}}})";
  const auto graph = load_written(dir, g);
  ASSERT_TRUE(graph.has_value()) << graph.error().message;
  const auto found = (*graph)->type_schemas->find("Person");
  ASSERT_NE(found, (*graph)->type_schemas->end());
  EXPECT_EQ(found->second->keys(),
            (std::vector<InternedKey>{InternedKey::of("Zip"), InternedKey::of("age"),
                                      InternedKey::of("name")}));
  // The property names occur in the metadata and not in the nodes or edges, so building the
  // schemas must also add them to the interner.
  EXPECT_TRUE((*graph)->interner.contains(InternedKey::of("age")));
  // Node 2 is a City, but the metadata does not mention that type, and no empty schema is made for
  // it.
  EXPECT_EQ((*graph)->type_schemas->count("City"), 0u);
}

// A zero count can only be judged once the number of edges is known. With three edges the list
// cannot be true and is dropped; with none it is plausible and kept. The third block shows that a
// list with a nonzero count survives on a graph with edges.
TEST(LoadDiskGraphDir, DropsAnAllZeroConnectivityListOnceTheEdgesAreOpen) {
  const std::string zero =
      R"({"type_connectivity":[{"src":"Person","conn":"KNOWS","tgt":"Person","count":0}]})";
  const std::string counted =
      R"({"type_connectivity":[{"src":"Person","conn":"KNOWS","tgt":"Person","count":1}]})";
  {
    SCOPED_TRACE("all zero, graph with edges");
    FixtureDir dir;
    DirGraphFixture g = people();
    g.metadata_json = zero;
    const auto graph = load_written(dir, g);
    ASSERT_TRUE(graph.has_value()) << graph.error().message;
    // The field is read under its mutex. The lock is declared after graph, so it is released
    // before the graph is destroyed.
    std::shared_lock lock((*graph)->type_connectivity_mutex);
    EXPECT_FALSE((*graph)->type_connectivity.has_value());
  }
  {
    SCOPED_TRACE("all zero, graph without edges");
    FixtureDir dir;
    DirGraphFixture g = people();
    // Without edges the recorded count of 0 agrees with the graph, so the one entry must remain.
    g.edges.clear();
    g.metadata_json = zero;
    const auto graph = load_written(dir, g);
    ASSERT_TRUE(graph.has_value()) << graph.error().message;
    std::shared_lock lock((*graph)->type_connectivity_mutex);
    ASSERT_TRUE((*graph)->type_connectivity.has_value());
    EXPECT_EQ((*graph)->type_connectivity->size(), 1u);
  }
  {
    SCOPED_TRACE("counted");
    FixtureDir dir;
    DirGraphFixture g = people();
    g.metadata_json = counted;
    const auto graph = load_written(dir, g);
    ASSERT_TRUE(graph.has_value()) << graph.error().message;
    std::shared_lock lock((*graph)->type_connectivity_mutex);
    ASSERT_TRUE((*graph)->type_connectivity.has_value());
    EXPECT_EQ((*graph)->type_connectivity->front().count, 1u);
  }
}

// Returns the stage names in the order printed. A line counts only if the whole of it matches, so
// other text on stderr is skipped: "[TIMING] stage=interner_load dur_ms=0.3" gives interner_load.
// getline removes the line feed, which the pattern does not allow for.
std::vector<std::string> timing_stages(const std::string& err) {
  static const std::regex line(R"(\[TIMING\] stage=(\S+) dur_ms=\d+\.\d)");
  std::vector<std::string> stages;
  std::istringstream in(err);
  for (std::string text; std::getline(in, text);) {
    std::smatch match;
    if (std::regex_match(text, match, line)) stages.push_back(match[1]);
  }
  return stages;
}

// The order is part of the check: the dg. stages come before disk_graph_load, and
// load_disk_dir_total closes the list. The run with prefetch must differ by exactly one extra
// stage.
TEST(LoadDiskGraphDir, PrintsTheStagesInOrderWhenTimingIsPresent) {
  const std::vector<std::string> base = {
      "metadata_json",      "interner_load",     "dg.meta_parse",       "dg.segment_csr",
      "dg.edge_properties", "dg.overflow_edges", "dg.segment_manifest", "disk_graph_load"};
  // Kept apart from base because the optional prefetch stage belongs between the two lists.
  const std::vector<std::string> tail = {"type_indices_load", "column_stores_load",
                                         "id_indices_load", "type_connectivity_load",
                                         "load_disk_dir_total"};
  for (const bool prefetch : {false, true}) {
    SCOPED_TRACE(prefetch ? "prefetch" : "no prefetch");
    FixtureDir dir;
    // Written before the capture starts, so the captured text comes from the load alone.
    fixtures::write_dir_graph(dir.path() / "g", people());
    const ScopedEnv timing("TARNEL_LOAD_TIMING", "");
    // As with the other switches, presence counts and not the value: "0" turns prefetching on.
    const ScopedEnv prefetching("TARNEL_PREFETCH", prefetch ? "0" : nullptr);
    ::testing::internal::CaptureStderr();
    const auto graph = load_disk_graph_dir(dir.path() / "g");
    // Ends the capture before the first assertion. A failing ASSERT would otherwise return with
    // the capture still active, which would disturb the next test that captures stderr.
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(graph.has_value()) << graph.error().message;
    std::vector<std::string> expected = base;
    if (prefetch) expected.push_back("prefetch_hot_regions");
    expected.insert(expected.end(), tail.begin(), tail.end());
    // Comparing whole lists also catches a stage that is missing, repeated or unexpected.
    EXPECT_EQ(timing_stages(err), expected) << err;
  }
}

TEST(LoadDiskGraphDir, PrintsNothingWithoutTheTimingSwitch) {
  FixtureDir dir;
  fixtures::write_dir_graph(dir.path() / "g", people());
  // Unset explicitly, so the result does not depend on the environment the tests are started from.
  const ScopedEnv timing("TARNEL_LOAD_TIMING", nullptr);
  ::testing::internal::CaptureStderr();
  const auto graph = load_disk_graph_dir(dir.path() / "g");
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(graph.has_value());
  // Looks for timing lines only; other text on stderr would not fail this test.
  EXPECT_TRUE(timing_stages(err).empty()) << err;
}

// The metadata is read first and completes, so its line is present. The interner then fails on the
// unfinished JSON, and neither its own line nor the line for the total may follow.
TEST(LoadDiskGraphDir, AFailedStagePrintsNoLine) {
  FixtureDir dir;
  DirGraphFixture g = people();
  g.interner_json_raw = "[";
  fixtures::write_dir_graph(dir.path() / "g", g);
  const ScopedEnv timing("TARNEL_LOAD_TIMING", "1");
  ::testing::internal::CaptureStderr();
  const auto graph = load_disk_graph_dir(dir.path() / "g");
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(graph.has_value());
  EXPECT_EQ(timing_stages(err), (std::vector<std::string>{"metadata_json"})) << err;
}

TEST(LoadTiming, FormatsMillisecondsWithOneDecimal) {
  // 1,250,000 ns is exactly 1.25 ms, halfway between two printable values, and the expected text
  // is 1.2 and not 1.3.
  EXPECT_EQ(load_timing_line("x", std::chrono::nanoseconds(1'250'000)),
            "[TIMING] stage=x dur_ms=1.2\n");
  EXPECT_EQ(load_timing_line("y", std::chrono::nanoseconds(2'000'000'000)),
            "[TIMING] stage=y dur_ms=2000.0\n");
  // A negative duration is shown as zero, without a minus sign.
  EXPECT_EQ(load_timing_line("z", std::chrono::nanoseconds(-5)), "[TIMING] stage=z dur_ms=0.0\n");
}

// Compressed arrays are unpacked into a cache folder, which has to sit directly below the folder
// named by TARNEL_TMPDIR and live exactly as long as the graph that reads from it.
TEST(LoadDiskGraphDir, KeepsTheDecompressionCacheInTheTempRootUntilTheGraphGoes) {
  FixtureDir dir;
  const auto tmp = dir.path() / "tmp";
  std::filesystem::create_directories(tmp);
  DirGraphFixture g = people();
  g.compress_arrays = true;
  fixtures::write_dir_graph(dir.path() / "g", g);
  const ScopedEnv tmpdir("TARNEL_TMPDIR", tmp.c_str());
  auto graph = load_disk_graph_dir(dir.path() / "g");
  ASSERT_TRUE(graph.has_value()) << graph.error().message;
  const DiskGraph* disk = backend_disk_graph((*graph)->backend);
  ASSERT_NE(disk, nullptr);
  // A copy of the path, not a reference: disk belongs to the graph and is no longer valid after
  // the reset below, where the path is still needed.
  const auto cache = disk->zst_cache_dir;
  ASSERT_FALSE(cache.empty());
  EXPECT_EQ(cache.parent_path(), tmp);
  EXPECT_TRUE(std::filesystem::exists(cache));
  // Reads an edge while the cache exists, to show that the unpacked arrays are usable.
  EXPECT_EQ(storage_neighbors((*graph)->backend, 1, Direction::Outgoing),
            (std::vector<std::uint32_t>{2}));
  // Drops the only reference the test holds. The graph is destroyed here, and its cache folder
  // must go with it.
  graph->reset();
  EXPECT_FALSE(std::filesystem::exists(cache));
  // Nothing was written into the graph's own folder.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path() / "g")) {
    EXPECT_EQ(entry.path().filename().string().find("_zst_cache"), std::string::npos);
  }
}

// Folders keep their execute bits in both modes, because without them the files inside could not
// be reached. The root is handled separately at the end, since the iterator yields what lies below
// it but not the root itself.
void set_tree_mode(const std::filesystem::path& root, bool writable) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    ::chmod(entry.path().c_str(),
            entry.is_directory() ? (writable ? 0755 : 0555) : (writable ? 0644 : 0444));
  }
  ::chmod(root.c_str(), writable ? 0755 : 0555);
}

TEST(LoadDiskGraphDir, OpensAReadOnlyDirectoryAndAnswersReads) {
  FixtureDir dir;
  DirGraphFixture g = people();
  g.raw_type_indices = true;
  g.embeddings = {{"Person", "vec", 2, {1, 0, 0, 1}, {0, 1}}};
  const auto root = fixtures::write_dir_graph(dir.path() / "g", g);
  set_tree_mode(root, false);
  auto graph = load_disk_graph_dir(root);
  // Has to be asked while the tree is still read-only. The answer is stored, because the
  // permissions are restored before anything is asserted.
  const bool refuses_writes = ::access(root.c_str(), W_OK) != 0;
  // Restored ahead of the first ASSERT, so that a failure cannot leave behind a tree that is hard
  // to delete.
  set_tree_mode(root, true);
  ASSERT_TRUE(graph.has_value()) << graph.error().message;
  EXPECT_EQ(nodes_of(**graph, "Person"), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(storage_neighbors((*graph)->backend, 2, Direction::Incoming),
            (std::vector<std::uint32_t>{0, 1}));
  // The skip comes after the load and the reads, so those are checked for root too. Only the claim
  // that the folder refuses writes is left out.
  if (::geteuid() == 0) {
    GTEST_SKIP() << "running as root: permission bits do not stop root, so the directory could "
                    "not be made unwritable for this check";
  }
  EXPECT_TRUE(refuses_writes);
}

}  // namespace
}  // namespace dir_loader_tests
}  // namespace tarnel::engine
