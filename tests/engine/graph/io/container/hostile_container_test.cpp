// A container path or buffer may come from anyone: special files are refused by path before any
// read, and zstd bombs in sections are judged on their first chunk.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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
// what the section's own header describes are decoded and counted, never kept.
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

// A zstd frame whose header records `recorded` bytes of content (a four-byte size field, a 512 KiB
// window) and whose blocks are `blocks`, each given with its three-byte header already in front.
std::string frame_recording(std::uint32_t recorded, const std::vector<std::string>& blocks) {
  std::string frame("\x28\xb5\x2f\xfd", 4);
  frame.push_back(static_cast<char>(0x80));  // size field of four bytes, window given
  frame.push_back(static_cast<char>(0x48));  // window of 2^19 bytes
  fixtures::put_le32(frame, recorded);
  for (const std::string& block : blocks) frame += block;
  return frame;
}

// A block header: `type` 0 raw, 1 one byte repeated, 2 compressed.
std::string block(unsigned type, std::uint32_t size, bool last, std::string_view content) {
  const std::uint32_t header = (size << 3) | (type << 1) | (last ? 1u : 0u);
  std::string out;
  for (int i = 0; i < 3; ++i) out.push_back(static_cast<char>((header >> (8 * i)) & 0xFF));
  out += content;
  return out;
}

// The outcome of opening `file` in a child process, with its address space capped at what it
// already maps plus `headroom` bytes (0: as inherited): the cap is process-wide, so only a child
// may lower it.
std::string outcome_in_child(const std::string& file, std::uint64_t headroom) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(fds[0]);
    if (headroom != 0) {
      std::ifstream statm("/proc/self/statm");
      std::uint64_t pages = 0;
      if (!(statm >> pages)) ::_exit(2);
      const rlimit limit{pages * ::sysconf(_SC_PAGESIZE) + headroom,
                         pages * ::sysconf(_SC_PAGESIZE) + headroom};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
    }
    const auto opened = open_graph_bytes(fixtures::byte_span(file), {});
    const std::string said = opened ? std::string("opened") : opened.error().message;
    if (::write(fds[1], said.data(), said.size()) != static_cast<ssize_t>(said.size())) ::_exit(4);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string said;
  char chunk[256];
  for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) said.append(chunk, n);
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "child failed with status " + std::to_string(status);
  }
  return said;
}

// A column section whose frame records 4 GiB over a few hundred bytes of damaged blocks: the
// columns it needs come first, the damage after. Whether the host could reserve the recorded size
// or not, the whole frame is decoded and the damage refuses the file.
TEST(HostileContainerSections, ARecordedSizeTheBlocksCannotBackGetsOneVerdictOnEveryHost) {
  const auto people = two_people();
  const std::string store = fixtures::packed_store_blob(people.column_sections[0].records);
  const auto columns = block(0, static_cast<std::uint32_t>(store.size()), false, store);
  std::vector<std::string> zero_runs;
  for (int i = 0; i < 8; ++i) zero_runs.push_back(block(1, 1u << 17, i == 7, std::string(1, '\0')));
  const struct {
    const char* name;
    std::vector<std::string> blocks;
    std::string expected;
  } cases[] = {
      {"runs of zeros far short of the recorded size",
       [&] {
         std::vector<std::string> all{columns};
         all.insert(all.end(), zero_runs.begin(), zero_runs.end());
         return all;
       }(),
       "invalid zstd section: Data corruption detected"},
      {"a compressed block of nonsense after the columns",
       {columns, block(2, 6, true, "\xff\xff\xff\xff\xff\xff")},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContainerDamage damage;
    damage.raw_sections["columns:Person"] = frame_recording(0xff100000u, c.blocks);
    const std::string file = fixtures::write_container(people, damage);
    const std::string unlimited = outcome_in_child(file, 0);
    const std::string capped = outcome_in_child(file, std::uint64_t{1} << 30);
    EXPECT_EQ(capped, unlimited);
    EXPECT_TRUE(unlimited.starts_with("invalid zstd section: ")) << unlimited;
    if (!c.expected.empty()) {
      EXPECT_EQ(unlimited, c.expected);
    }
  }
}

}  // namespace
}  // namespace hostile_container_tests
}  // namespace tarnel::engine
