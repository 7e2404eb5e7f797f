// The loader's use of the fast-load and type metadata sidecars of a disk-graph directory.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <shared_mutex>
#include <string>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/directory/dir_loader.h"
#include "tests/fixtures/fixture_dir.h"
#include "tests/fixtures/scoped_env.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "tools/graph_writer/disk_graph_writer.h"
#include "tools/graph_writer/sidecar_writer.h"
#include "tools/graph_writer/zstd_frames.h"

namespace tarnel::engine {
namespace dir_loader_sidecars_tests {
namespace {

using fixtures::DirGraphFixture;
using fixtures::fixture_key;
using fixtures::FixtureDir;

// Sets only a replacement magic and leaves the other fields at their defaults, so a test case
// carries one defect at a time.
fixtures::SidecarDamage damage_magic(std::string magic) {
  fixtures::SidecarDamage d;
  d.magic = std::move(magic);
  return d;
}

// The cut is applied while the sidecar bytes are built, before compression. The zstd data around
// them therefore stays valid, and it is the sidecar parser that meets the short input, not the
// decompressor.
fixtures::SidecarDamage truncate_to(std::size_t length) {
  fixtures::SidecarDamage d;
  d.truncate_to = length;
  return d;
}

// Nodes 0 and 1 are of type Person and node 2 is the City that both edges point to. An index built
// from these slots would give Person {0, 1} and City {2}.
DirGraphFixture people() {
  DirGraphFixture g;
  g.nodes = {{"Person"}, {"Person"}, {"City"}};
  g.edges = {{0, 2, "LIVES_IN"}, {1, 2, "LIVES_IN"}};
  return g;
}

Result<std::shared_ptr<DirGraph>, IoError> load_written(const FixtureDir& dir,
                                                        const DirGraphFixture& g) {
  return load_disk_graph_dir(fixtures::write_dir_graph(dir.path() / "g", g));
}

// A type that is missing from the index and a type with an empty list both come back as an empty
// vector.
std::vector<std::uint32_t> nodes_of(const DirGraph& graph, std::string_view type) {
  const auto list = type_index_lookup(graph.type_index, type);
  return list ? node_list_to_vec(*list) : std::vector<std::uint32_t>{};
}

// The two sources disagree on purpose: metadata.json gives Person the property name, the sidecar
// gives it height. The single key in the loaded schema therefore tells which source was used.
TEST(LoadDiskGraphDirSidecars, TypeMetadataSidecarReplacesTheJsonMap) {
  struct Case {
    std::string name;
    std::string file;      // stored bytes of node_type_metadata.bin.zst
    std::string property;  // the Person property expected afterwards; empty: error
    std::string error;
  };
  // An unknown magic or a file too short for its header makes the loader fall back to the JSON
  // map. Once the header is recognised there is no fallback: the file cut at 18 bytes fails the
  // whole load.
  const std::vector<Case> cases = {
      {"recognised",
       fixtures::zstd_compress(
           fixtures::node_type_metadata_bytes({{"Person", {{"height", "float64"}}}})),
       "height", ""},
      {"other magic",
       fixtures::zstd_compress(fixtures::node_type_metadata_bytes(
           {{"Person", {{"height", "float64"}}}}, damage_magic("TRNXXX1"))),
       "name", ""},
      {"shorter than its header", fixtures::zstd_compress("TRNNTM1"), "name", ""},
      {"truncated entry",
       fixtures::zstd_compress(fixtures::node_type_metadata_bytes(
           {{"Person", {{"height", "float64"}}}}, truncate_to(18))),
       "", "metadata sidecar truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir;
    DirGraphFixture g = people();
    g.metadata_json = R"({"node_type_metadata":{"Person":{"name":"string"}}})";
    g.extra_files["node_type_metadata.bin.zst"] = c.file;
    const auto graph = load_written(dir, g);
    if (c.property.empty()) {
      ASSERT_FALSE(graph.has_value());
      EXPECT_EQ(graph.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(graph.has_value()) << graph.error().message;
    const auto schema = (*graph)->type_schemas->find("Person");
    ASSERT_NE(schema, (*graph)->type_schemas->end());
    // The whole key list is compared, so a schema that merged both sources into name and height
    // would fail as well.
    EXPECT_EQ(schema->second->keys(), std::vector<InternedKey>{InternedKey::of(c.property)});
  }
}

// Node 0 is a Person in the slots, yet the sidecar lists it under City. The expected result
// follows the sidecar, so a file that decodes is installed as it stands, without a check against
// the node slots.
TEST(LoadDiskGraphDirSidecars, InstallsADecodableTypeIndexSidecar) {
  FixtureDir dir;
  DirGraphFixture g = people();
  // Deliberately different from the node slots, so the test sees which source was used.
  fixtures::TypeIndexSidecar file;
  file.types = {{fixture_key("Person"), {1}}, {fixture_key("City"), {0, 2}}};
  // Sorted before encoding, so the bytes do not depend on the order in which the types are listed
  // above.
  std::sort(file.types.begin(), file.types.end());
  g.type_indices_zst_raw = fixtures::zstd_compress(fixtures::type_indices_sidecar_bytes(file));
  const auto graph = load_written(dir, g);
  ASSERT_TRUE(graph.has_value()) << graph.error().message;
  EXPECT_EQ(nodes_of(**graph, "Person"), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(nodes_of(**graph, "City"), (std::vector<std::uint32_t>{0, 2}));
}

// The two forms leave different traces. The raw file stays attached as id_indexes.file, while the
// sidecar leaves that pointer null and shows up through has_id_index alone. A damaged sidecar does
// not fail the load; Person is merely left without an index.
TEST(LoadDiskGraphDirSidecars, TakesTheIdIndexFromTheRawFileOrTheSidecar) {
  {
    SCOPED_TRACE("raw file");
    FixtureDir dir;
    DirGraphFixture g = people();
    fixtures::IdIndicesFile raw;
    fixtures::IdIndexFileEntry e;
    e.type_key = fixture_key("Person");
    e.integer_pairs = {{10, 0}, {11, 1}};
    raw.entries = {e};
    g.extra_files["id_indices.bin"] = fixtures::encode_id_indices(raw);
    const auto graph = load_written(dir, g);
    ASSERT_TRUE(graph.has_value()) << graph.error().message;
    ASSERT_NE((*graph)->id_indexes.file, nullptr);
    EXPECT_NE((*graph)->id_indexes.file->entry("Person"), nullptr);
  }
  {
    SCOPED_TRACE("sidecar");
    FixtureDir dir;
    DirGraphFixture g = people();
    fixtures::IdIndexSidecar file;
    fixtures::IdIndexSidecarBlock block;
    block.type_key = fixture_key("Person");
    block.pairs = {{10, 0}, {11, 1}};
    file.blocks = {block};
    g.extra_files["id_indices.bin.zst"] =
        fixtures::zstd_compress(fixtures::id_indices_sidecar_bytes(file));
    const auto graph = load_written(dir, g);
    ASSERT_TRUE(graph.has_value()) << graph.error().message;
    EXPECT_EQ((*graph)->id_indexes.file, nullptr);
    EXPECT_TRUE(has_id_index((*graph)->id_indexes, "Person"));
  }
  {
    SCOPED_TRACE("damaged sidecar");
    FixtureDir dir;
    DirGraphFixture g = people();
    // The compression is valid, so unpacking succeeds, but the payload ends one byte after its
    // magic.
    g.extra_files["id_indices.bin.zst"] = fixtures::zstd_compress("TRNIIDX1\x01");
    const auto graph = load_written(dir, g);
    ASSERT_TRUE(graph.has_value()) << graph.error().message;
    EXPECT_FALSE(has_id_index((*graph)->id_indexes, "Person"));
  }
}

using fixtures::ScopedEnv;

// The presence of the variable decides, not its value: "0" still loads the list. A list whose
// counts are all 0 contradicts a graph that has edges, so it is dropped even with the switch on.
TEST(LoadDiskGraphDirSidecars, LoadsTheTypeConnectivityOnlyWhenAskedTo) {
  const auto file_with = [](std::uint64_t count) {
    fixtures::ConnectivitySidecar file;
    file.records = {{fixture_key("Person"), fixture_key("LIVES_IN"), fixture_key("City"), count}};
    return fixtures::zstd_compress(fixtures::type_connectivity_sidecar_bytes(file));
  };
  struct Case {
    std::string name;
    const char* eager;
    std::uint64_t count;
    bool expect_list;
  };
  const std::vector<Case> cases = {
      {"switch absent", nullptr, 2, false},
      {"switch set to 0 still loads", "0", 2, true},
      {"all counts 0 on a graph with edges", "", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir;
    DirGraphFixture g = people();
    g.extra_files["type_connectivity.bin.zst"] = file_with(c.count);
    // Has to be in place before load_written, because the loader looks at the switch during the
    // load.
    const ScopedEnv eager("TARNEL_EAGER_TYPE_CONNECTIVITY", c.eager);
    const auto graph = load_written(dir, g);
    ASSERT_TRUE(graph.has_value()) << graph.error().message;
    // The list is guarded by this mutex, and the lock covers the checks down to the end of the
    // iteration. It is declared after graph and so is destroyed first, which releases the mutex
    // before the graph that holds it can go.
    const std::shared_lock lock((*graph)->type_connectivity_mutex);
    ASSERT_EQ((*graph)->type_connectivity.has_value(), c.expect_list);
    if (c.expect_list) {
      ASSERT_EQ((*graph)->type_connectivity->size(), 1u);
      const ConnectivityTriple& t = (*graph)->type_connectivity->front();
      EXPECT_EQ(t.src, "Person");
      EXPECT_EQ(t.conn, "LIVES_IN");
      EXPECT_EQ(t.tgt, "City");
      EXPECT_EQ(t.count, 2u);
    }
  }
}

}  // namespace
}  // namespace dir_loader_sidecars_tests
}  // namespace tarnel::engine
