/*
 * Writes the array files of a small graph into a fixture directory, opens them with load_disk_csr
 * and checks either the loaded arrays or the text of the refusal. The declared counts are derived
 * from the same arrays that are written, so a test can set files and counts at odds by changing
 * one side. The loader also gets a cache directory of its own, where it puts decompressed arrays,
 * so the graph directory can be checked for stray files.
 */
#include "engine/graph/storage/disk/load_disk_csr.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/engine/graph/storage/disk/disk_test_graph.h"
#include "tools/graph_writer/zstd_frames.h"

namespace tarnel::engine {
namespace load_disk_csr_tests {
namespace {

using testing::counts_of;
using testing::small_csr;

TEST(LoadDiskCsr, OpensFlatLayoutWithDeclaredCounts) {
  fixtures::FixtureDir dir;
  fixtures::FixtureDir cache;
  const auto arrays = small_csr(false);
  fixtures::write_csr_files(dir.path(), arrays);
  auto loaded = load_disk_csr(dir.path(), counts_of(arrays), cache.path());
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_EQ(loaded->node_slots.size(), 5u);
  EXPECT_EQ(loaded->edge_endpoints.size(), 6u);
  // An entry other than the first shows that elements are read at the right stride; entry 0 would
  // look the same under a wrong element size.
  EXPECT_EQ(loaded->out_edges.get(1), (CsrEntry{2, 1}));
  EXPECT_EQ(loaded->peer_count_types.size(), 3u);
  // The size counts single numbers, not pairs: five pairs make ten.
  EXPECT_EQ(loaded->peer_count_entries.size(), 2 * 5u);
  EXPECT_EQ(loaded->conn_type_index_sources.size(), 5u);
}

// The arrays lie in seg_000 and the root holds none of them, so the loaded offsets can only have
// come from the segment. The layout version in the counts is what sends the loader there.
TEST(LoadDiskCsr, SegmentLayoutReadsTheFirstSegment) {
  fixtures::FixtureDir dir;
  fixtures::FixtureDir cache;
  const auto arrays = small_csr(true);
  fixtures::write_csr_files(dir.path() / "seg_000", arrays);
  auto counts = counts_of(arrays);
  counts.csr_layout_version = 1;
  auto loaded = load_disk_csr(dir.path(), counts, cache.path());
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_EQ(loaded->in_offsets.size(), 6u);
}

// Each case breaks one rule between the arrays, their offsets and the counts. For example, the
// three peer-count types need four offsets, so dropping one leaves 3 for 3; and six declared slots
// of 16 bytes need 96 bytes where the file has 80.
TEST(LoadDiskCsr, RefusesArraysThatDoNotFit) {
  struct Case {
    std::string name;
    std::function<void(fixtures::CsrArrays&, DiskCsrCounts&, const fixtures::FixtureDir&)> damage;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"segment layout without segments", [](auto&, auto& c, auto&) { c.csr_layout_version = 2; },
       "csr_layout_version=2 but no seg_NNN/ directory found under "},
      {"last offset past the entries", [](auto& a, auto&, auto&) { a.out_offsets.back() = 7; },
       "invalid disk graph arrays: out_offsets ends at 7 but out_edges holds 6 entries"},
      {"incoming offsets past the entries", [](auto& a, auto&, auto&) { a.in_offsets.back() = 9; },
       "invalid disk graph arrays: in_offsets ends at 9 but in_edges holds 6 entries"},
      {"next edge index past the endpoints", [](auto&, auto& c, auto&) { c.next_edge_idx = 7; },
       "invalid disk graph arrays: next_edge_idx 7 is past the 6 stored edges"},
      {"peer offsets one short", [](auto& a, auto&, auto&) { a.peer_count_offsets.pop_back(); },
       "invalid disk graph arrays: peer_count_offsets holds 3 offsets for 3 entries of "
       "peer_count_types"},
      {"peer offsets past the pairs",
       [](auto& a, auto&, auto&) { a.peer_count_offsets.back() = 6; },
       "invalid disk graph arrays: peer_count_offsets ends at 6 but peer_count_entries holds 5 "
       "entries"},
      {"source offsets past the sources",
       [](auto& a, auto&, auto&) { a.conn_type_index_offsets.back() = 10; },
       "invalid disk graph arrays: conn_type_index_offsets ends at 10 but conn_type_index_sources "
       "holds 5 entries"},
      {"type offsets without types", [](auto& a, auto&, auto&) { a.conn_type_index_types.clear(); },
       "invalid disk graph arrays: conn_type_index_offsets holds 4 offsets for 0 entries of "
       "conn_type_index_types"},
      {"declared count above the file", [](auto&, auto& c, auto&) { c.node_slots_len = 6; },
       "File too small: 80 bytes for 6 elements of size 16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::FixtureDir dir;
    fixtures::FixtureDir cache;
    auto arrays = small_csr(false);
    // Counts are taken before the damage. The shortened lengths named in the peer_count_offsets
    // and conn_type_index_types messages must therefore come from the files.
    auto counts = counts_of(arrays);
    c.damage(arrays, counts, dir);
    fixtures::write_csr_files(dir.path(), arrays);
    auto loaded = load_disk_csr(dir.path(), counts, cache.path());
    ASSERT_FALSE(loaded.has_value());
    // Matched as a part, since the segment case's text stops at "found under ", ahead of what the
    // loader appends.
    EXPECT_NE(loaded.error().message.find(c.message), std::string::npos) << loaded.error().message;
  }
}

TEST(LoadDiskCsr, MissingArrayFileIsEmptyOnlyWhenNothingIsDeclared) {
  fixtures::FixtureDir dir;
  fixtures::FixtureDir cache;
  const auto arrays = small_csr(false);
  fixtures::write_csr_files(dir.path(), arrays);
  // The three peer-count files go together because they are checked against each other: with the
  // types gone and the offsets left, the loader would see four offsets for no entries and refuse.
  std::filesystem::remove(dir.path() / "peer_count_types.bin");
  std::filesystem::remove(dir.path() / "peer_count_offsets.bin");
  std::filesystem::remove(dir.path() / "peer_count_entries.bin");
  auto loaded = load_disk_csr(dir.path(), counts_of(arrays), cache.path());
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_TRUE(loaded->peer_count_types.empty());

  std::filesystem::remove(dir.path() / "in_edges.bin");
  // The counts are the same as in the first load. What differs is that in_edges has six elements
  // declared, so its absence is an error and not an empty array.
  auto missing = load_disk_csr(dir.path(), counts_of(arrays), cache.path());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "adjacency array '" + (dir.path() / "in_edges.bin").string() +
                                         "' is missing but 6 elements are declared");
}

TEST(LoadDiskCsr, CompressedArraysAreDecompressedIntoTheCacheOnly) {
  fixtures::FixtureDir dir;
  fixtures::FixtureDir cache;
  const auto arrays = small_csr(false);
  fixtures::write_csr_files(dir.path(), arrays);
  for (const char* name : {"out_edges", "peer_count_entries"}) {
    const auto plain = dir.path() / (std::string(name) + ".bin");
    std::ifstream in(plain, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    dir.write(std::string(name) + ".bin.zst", fixtures::zstd_compress(bytes));
    // The plain file has to go, or the loader could open it and leave the compressed one unread.
    std::filesystem::remove(plain);
  }
  // The test does not create this directory, so a file found there later shows that the loader
  // made it.
  const auto cache_dir = cache.path() / "zst";
  auto loaded = load_disk_csr(dir.path(), counts_of(arrays), cache_dir);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_EQ(loaded->out_edges.get(1), (CsrEntry{2, 1}));
  EXPECT_EQ(loaded->peer_count_entries.size(), 10u);
  // The plain copy belongs in the cache, while the graph directory gets neither the array nor a
  // cache folder of its own.
  EXPECT_TRUE(std::filesystem::exists(cache_dir / "out_edges.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out_edges.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "_zst_cache"));
}

// The size of a compressed file does not tell how far it expands, so the layout has to set the
// bound. Here 13 four-byte sources make 52 bytes against the 48 that 12 sources take.
TEST(LoadDiskCsr, CompressedSizedArrayMayNotOutgrowItsLayout) {
  fixtures::FixtureDir dir;
  fixtures::FixtureDir cache;
  const auto arrays = small_csr(false);
  fixtures::write_csr_files(dir.path(), arrays);
  std::filesystem::remove(dir.path() / "conn_type_index_sources.bin");
  // 6 stored edges and 6 outgoing entries allow at most 12 sources.
  dir.write("conn_type_index_sources.bin.zst", fixtures::zstd_zeros(4 * 13));
  auto loaded = load_disk_csr(dir.path(), counts_of(arrays), cache.path());
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().kind, IoErrorKind::InvalidData);
  // This text places the failure at opening the array and not in the later checks between arrays,
  // whose messages start with "invalid disk graph arrays".
  EXPECT_NE(loaded.error().message.find("opening adjacency array"), std::string::npos);
}

}  // namespace
}  // namespace load_disk_csr_tests
}  // namespace tarnel::engine
