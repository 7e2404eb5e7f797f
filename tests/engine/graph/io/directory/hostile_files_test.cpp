// A disk-graph directory is a file the host may be handed by anyone: whatever stands in place of
// one of its files, the load ends in an error value, never in an abort, a hang or a read without
// end, and a declared count is checked before anything is allocated for it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/directory/dir_loader.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "tools/graph_writer/segment_columns_writer.h"
#include "tools/graph_writer/zstd_frames.h"

namespace tarnel::engine {
namespace hostile_files_tests {
namespace {

using fixtures::DirGraphFixture;
using fixtures::FixtureDir;

DirGraphFixture people(bool compressed) {
  DirGraphFixture g;
  g.nodes = {{"Person"}, {"Person"}, {"City"}, {"Person", false}};
  g.edges = {{0, 2, "LIVES_IN"}, {1, 2, "LIVES_IN"}};
  g.compress_arrays = compressed;
  return g;
}

void replace_by_directory(const std::filesystem::path& path) {
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
}
void replace_by_fifo(const std::filesystem::path& path) {
  std::filesystem::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}
void replace_by_dev_zero(const std::filesystem::path& path) {
  std::filesystem::remove(path);
  std::filesystem::create_symlink("/dev/zero", path);
}

// Pipes and devices are refused by path before anything is read; a directory fails with the
// system's error (it used to end the process through a stream exception).
TEST(HostileDiskGraphFiles, SpecialFilesEndInErrorValues) {
  const struct {
    const char* name;
    bool compressed;
    const char* file;
    void (*replace)(const std::filesystem::path&);
    // {root} stands for the graph's folder.
    std::string expected;
  } cases[] = {
      {"a directory for a compressed array", true, "node_slots.bin.zst", replace_by_directory,
       "opening adjacency array '{root}/node_slots.bin': Is a directory (os error 21)"},
      {"/dev/zero for a compressed array", true, "out_edges.bin.zst", replace_by_dev_zero,
       "opening adjacency array '{root}/out_edges.bin': '{root}/out_edges.bin.zst' is a "
       "character device, not a regular file"},
      {"/dev/zero for a mapped array", false, "node_slots.bin", replace_by_dev_zero,
       "opening adjacency array '{root}/node_slots.bin': '{root}/node_slots.bin' is a character "
       "device, not a regular file"},
      {"a named pipe for a mapped array", false, "node_slots.bin", replace_by_fifo,
       "opening adjacency array '{root}/node_slots.bin': '{root}/node_slots.bin' is a named "
       "pipe, not a regular file"},
      {"a named pipe for the metadata record", false, "metadata.json", replace_by_fifo,
       "'{root}/metadata.json' is a named pipe, not a regular file"},
      {"a named pipe for the count record", false, "disk_graph_meta.json", replace_by_fifo,
       "'{root}/disk_graph_meta.json' is a named pipe, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FixtureDir dir;
    const auto root = fixtures::write_dir_graph(dir.path() / "g", people(c.compressed));
    ASSERT_TRUE(std::filesystem::exists(root / c.file));
    c.replace(root / c.file);
    const auto loaded = load_disk_graph_dir(root);
    ASSERT_FALSE(loaded);
    std::string expected = c.expected;
    for (std::size_t at; (at = expected.find("{root}")) != std::string::npos;) {
      expected.replace(at, 6, root.string());
    }
    EXPECT_EQ(loaded.error().message, expected);
  }
}

TEST(HostileDiskGraphFiles, ARawColumnSidecarMayNotDeclareMoreRowsThanNodeSlots) {
  const FixtureDir dir;
  auto g = people(false);
  const auto empty_blob = fixtures::packed_store_blob({});
  g.extra_files["columns/Person/columns.zst"] =
      fixtures::zstd_compress(fixtures::raw_column_sidecar_bytes(1u << 28, empty_blob));
  const auto root = fixtures::write_dir_graph(dir.path() / "g", g);
  const auto loaded = load_disk_graph_dir(root);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind, IoErrorKind::InvalidData);
  EXPECT_EQ(loaded.error().message, "raw column sidecar '" +
                                        (root / "columns/Person/columns.zst").string() +
                                        "' declares 268435456 rows but the graph has 4 node slots");

  // As many rows as slots is a store like any other.
  g.extra_files["columns/Person/columns.zst"] =
      fixtures::zstd_compress(fixtures::raw_column_sidecar_bytes(4, empty_blob));
  const FixtureDir again;
  const auto fits = load_disk_graph_dir(fixtures::write_dir_graph(again.path() / "g", g));
  ASSERT_TRUE(fits) << fits.error().message;
}

// Streams of zeros in place of sidecars that open with a magic: each is judged on its first
// chunk and ends as a small file of the same wrong header does (passed over when the sidecar is a
// cache, refused when its data would otherwise be missing).
TEST(HostileDiskGraphFiles, ZeroBombsEndLikeTheirWrongHeaders) {
  const std::string bomb = fixtures::zstd_zeros(256ull << 20);
  const std::string small = fixtures::zstd_compress(std::string(100, '\0'));
  const struct {
    const char* file;
    bool refused;
  } cases[] = {
      {"node_type_metadata.bin.zst", false},
      {"type_indices.bin.zst", false},
      {"id_indices.bin.zst", false},
      {"type_connectivity.bin.zst", false},
      {"secondary_labels.bin.zst", true},
      {"embeddings.bin.zst", true},
      {"interner.bin.zst", true},
  };
  const auto load_with = [](const char* file, const std::string& content) {
    const FixtureDir dir;
    auto g = people(false);
    g.extra_files[file] = content;
    return load_disk_graph_dir(fixtures::write_dir_graph(dir.path() / "g", g));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto from_bomb = load_with(c.file, bomb);
    const auto from_small = load_with(c.file, small);
    ASSERT_EQ(from_bomb.has_value(), !c.refused);
    ASSERT_EQ(from_small.has_value(), !c.refused);
    if (c.refused) {
      EXPECT_EQ(from_bomb.error().message, from_small.error().message);
    }
  }
}

}  // namespace
}  // namespace hostile_files_tests
}  // namespace tarnel::engine
