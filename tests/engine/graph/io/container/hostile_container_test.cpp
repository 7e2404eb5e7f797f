// A container path or buffer may come from anyone: special files are refused by path before any
// read, and zstd bombs in sections are judged on their first chunk.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "engine/base/codec/bounded_zstd.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/container/text_index_section.h"
#include "engine/graph/io/container/topology_section.h"
#include "engine/graph/io/open_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/zstd_frames.h"

namespace tarnel::engine {
namespace hostile_container_tests {
namespace {

using fixtures::ContainerDamage;
using fixtures::ContainerDescription;

ContainerDescription two_people() {
  ContainerDescription g;
  for (int i = 0; i < 2; ++i) {
    g.nodes.push_back(
        fixtures::ContainerNode{Value::int64(i + 1), Value::string("p"), "Person", {}});
  }
  g.edges.push_back(fixtures::ContainerEdge{0, 1, "KNOWS", {}});
  g.column_sections.push_back(
      {"Person",
       {fixtures::PackedRecord{"age", "int64", fixtures::packed_int64({30, 31})}},
       {{"age", "int64"}},
       {}});
  g.secondary_labels = fixtures::secondary_labels_payload({{"Adult", {0, 1}}});
  return g;
}

TEST(HostileContainerPath, SpecialFilesAreRefusedByPath) {
  const fixtures::FixtureDir dir;
  const auto fifo = dir.path() / "pipe.trn";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto zero = dir.path() / "zero.trn";
  std::filesystem::create_symlink("/dev/zero", zero);
  const struct {
    std::filesystem::path path;
    std::string expected;
  } cases[] = {
      {fifo, "'" + fifo.string() + "' is a named pipe, not a regular file"},
      {zero, "'" + zero.string() + "' is a character device, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    const auto opened = open_graph_path(c.path.string(), {});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, IoErrorKind::InvalidInput);
    EXPECT_EQ(opened.error().message, c.expected);
  }
}

// A section of zeros ends as the same section with a short run of zeros does: the bytes past
// what the section's own header describes are never decompressed.
TEST(HostileContainerSections, ZeroBombsEndLikeShortZeroRuns) {
  const std::string bomb = fixtures::zstd_zeros(256ull << 20);
  const std::string small = fixtures::zstd_compress(std::string(100, '\0'));
  for (const char* section : {"columns:Person", "secondary_labels"}) {
    SCOPED_TRACE(section);
    const auto load_with = [&](const std::string& bytes) {
      ContainerDamage damage;
      damage.raw_sections[section] = bytes;
      const std::string file = fixtures::write_container(two_people(), damage);
      return open_graph_bytes(fixtures::byte_span(file), {});
    };
    const auto from_bomb = load_with(bomb);
    const auto from_small = load_with(small);
    ASSERT_EQ(from_bomb.has_value(), from_small.has_value());
    if (!from_small) {
      EXPECT_EQ(from_bomb.error().message, from_small.error().message);
    } else {
      EXPECT_EQ((*from_bomb)->has_secondary_labels, (*from_small)->has_secondary_labels);
    }
  }
}

// A compact section is judged by its own record on the first bytes out: a run of zeros after the
// record, or in place of it, is decompressed and counted but never kept, so every text still
// carries the exact length the whole stream has.
TEST(HostileContainerSections, CompactSectionBombsKeepTheirExactTexts) {
  constexpr std::uint64_t kZeros = 64ull << 20;
  const std::string zeros = fixtures::zstd_zeros(kZeros);
  const std::string embeddings =
      fixtures::embeddings_payload({{"Person", "vec", 1, {1, 2}, {0, 1}}});
  const std::string timeseries = fixtures::timeseries_payload({{0, "t", {{1, 2.0}}}});
  const auto with_count = [&](std::uint64_t n) {
    return "binary deserialization failed: payload has " + std::to_string(n) + " trailing bytes";
  };
  const struct {
    const char* name;
    ContainerDamage damage;
    std::string expected;
  } cases[] = {
      {"zeros after the embeddings",
       {.raw_sections = {{"embeddings", fixtures::zstd_compress(embeddings) + zeros}}},
       with_count(kZeros)},
      {"zeros for the embeddings",
       {.raw_sections = {{"embeddings", zeros}}},
       with_count(kZeros - 1)},
      {"zeros after the time series",
       {.raw_sections = {{"timeseries", fixtures::zstd_compress(timeseries) + zeros}}},
       with_count(kZeros)},
      {"zeros for the time series",
       {.raw_sections = {{"timeseries", zeros}}},
       with_count(kZeros - 1)},
      {"zeros after the topology",
       {.topology_trailing = std::string(kZeros, '\0')},
       with_count(kZeros)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = two_people();
    g.embeddings = embeddings;
    g.timeseries = timeseries;
    const std::string file = fixtures::write_container(g, c.damage);
    const auto opened = open_graph_bytes(fixtures::byte_span(file), {});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, c.expected);
  }
}

// The decompressor keeps no more of such a stream than the head that settled it.
TEST(HostileContainerSections, ASettledTopologyHeadIsAllThatIsKept) {
  const std::string bomb = fixtures::zstd_zeros(256ull << 20);
  auto out =
      codec::decode_zstd_payload(fixtures::byte_span(bomb), codec::kPayloadLimit, topology_head());
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(out->length, 256ull << 20);
  EXPECT_LT(out->allocation(), 1u << 20);
  // Zeros declare no nodes, no vacant slots and direction 0, which is refused: the same text as
  // for a short run of zeros.
  const auto load_with = [&](const std::string& bytes) {
    ContainerDamage damage;
    damage.raw_sections["topology"] = bytes;
    return open_graph_bytes(fixtures::byte_span(fixtures::write_container(two_people(), damage)),
                            {});
  };
  const auto from_bomb = load_with(bomb);
  const auto from_small = load_with(fixtures::zstd_compress(std::string(100, '\0')));
  ASSERT_FALSE(from_bomb);
  ASSERT_FALSE(from_small);
  EXPECT_EQ(from_bomb.error().message, from_small.error().message);
}

// An index section with entries is settled once its entries end: zeros after them are counted,
// and the section is left out as any section with trailing bytes is.
TEST(HostileContainerSections, AnIndexSectionIsKeptOnlyUpToItsEntries) {
  fixtures::TextIndexFixture index;
  index.node_type = "Person";
  index.property = "nickname";
  index.indexed_slot_count = 2;
  // A second, long term makes the section longer than the bytes a head check waits for.
  index.postings = {{"x", {{0, 1}, {1, 1}}}, {"a-term-long-enough-to-pad-the-section", {{0, 1}}}};
  index.documents = {0, 1};
  const std::string section = fixtures::text_index_payload({index});
  ASSERT_GE(section.size(), codec::kHeadCheckBytes);
  const std::string stream = fixtures::zstd_compress(section) + fixtures::zstd_zeros(256ull << 20);
  auto out = codec::decode_zstd_payload(fixtures::byte_span(stream), codec::kPayloadLimit + 12,
                                        text_index_section_head);
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(out->length, section.size() + (256ull << 20));
  EXPECT_LT(out->allocation(), 1u << 20);

  auto g = two_people();
  g.text_index = section;
  const auto whole = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_TRUE((*whole)->text_indexes.contains({"Person", "nickname"}));
  const auto bombed = open_graph_bytes(
      fixtures::byte_span(fixtures::write_container(g, {.raw_sections = {{"text_index", stream}}})),
      {});
  ASSERT_TRUE(bombed) << bombed.error().message;
  EXPECT_FALSE((*bombed)->text_indexes.contains({"Person", "nickname"}));
}

// A column's declared data length is a size nothing else backs: with a load-memory ceiling the
// stream is refused as soon as its output passes the ceiling.
TEST(HostileContainerSections, UndeclaredOutputCountsAgainstTheLoadCeiling) {
  std::string header;
  fixtures::put_le32(header, 1);
  fixtures::put_le16(header, 1);
  header += "x";
  fixtures::put_le16(header, 6);
  header += "string";
  fixtures::put_le64(header, std::uint64_t{1} << 28);
  ContainerDamage damage;
  damage.raw_sections["columns:Person"] =
      fixtures::zstd_compress(header) + fixtures::zstd_zeros(std::uint64_t{1} << 28);
  const std::string file = fixtures::write_container(two_people(), damage);
  LoadOptions options;
  options.max_load_bytes = std::uint64_t{64} << 20;
  const auto opened = open_graph_bytes(fixtures::byte_span(file), options);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "decompressed section exceeds the 67108864 byte load limit");
}

}  // namespace
}  // namespace hostile_container_tests
}  // namespace tarnel::engine
