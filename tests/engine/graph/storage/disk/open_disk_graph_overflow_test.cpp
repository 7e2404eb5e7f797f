/*
 * Writes graph directories whose compressed overflow file holds an outgoing and an incoming map
 * from node to edge entries, and checks what open_disk_graph decodes or refuses. One test calls
 * the payload decoder directly to bound the memory it keeps. The timing tests capture stderr and
 * compare the phase lines that an environment variable switches on. That variable belongs to the
 * whole process, so these tests set or unset it themselves before each open.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/graph/storage/disk/open_disk_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/disk_graph_writer.h"
#include "tools/graph_writer/zstd_frames.h"

namespace tarnel::engine {
namespace open_disk_graph_overflow_tests {
namespace {

// Eight slots give ids 0 to 7, which covers the overflow keys 7, 3 and 4 used below.
fixtures::DiskGraphDir small_graph() {
  fixtures::DiskGraphDir dir;
  std::vector<fixtures::SlotRecord> slots(8, fixtures::SlotRecord{1, 0, 1});
  dir.arrays = fixtures::build_csr(slots, {{0, 1, 7}}, false);
  return dir;
}

TEST(OpenDiskGraphOverflow, DecodesBothMapsAndKeepsTheLaterList) {
  fixtures::FixtureDir fx;
  auto dir = small_graph();
  // Node 7 appears twice in the outgoing map. The later list replaces the earlier one and is not
  // appended to it, so three written lists decode to two keys and node 7 ends with just {2, 13}.
  dir.overflow = {{{7, {{1, 10}}}, {3, {{4, 11}, {5, 12}}}, {7, {{2, 13}}}}, {{4, {{3, 11}}}}};
  fixtures::write_disk_graph_dir(fx.path() / "g", dir);
  auto opened = open_disk_graph(fx.path() / "g");
  ASSERT_TRUE(opened) << opened.error().message;
  const DiskGraph& g = opened->graph;
  ASSERT_EQ(g.out_overflow.size(), 2u);
  EXPECT_EQ(g.out_overflow.at(7), (std::vector<CsrEntry>{{2, 13}}));
  EXPECT_EQ(g.out_overflow.at(3), (std::vector<CsrEntry>{{4, 11}, {5, 12}}));
  ASSERT_EQ(g.in_overflow.size(), 1u);
  EXPECT_EQ(g.in_overflow.at(4), (std::vector<CsrEntry>{{3, 11}}));
}

TEST(OpenDiskGraphOverflow, RefusesDamagedPayloads) {
  struct Case {
    const char* name;
    std::string file;  // the compressed file's bytes
    std::string text;
  };
  const std::string good = fixtures::overflow_payload({{1, {{2, 3}}}}, {});
  // One byte short, so the decoder runs out of input inside the maps.
  const std::string truncated = good.substr(0, good.size() - 1);
  // The first varint announces one list, and the next one is its key. Its five bytes carry 4 * 7 =
  // 28 bits plus the five bits of 0x1f, 33 in all, which is more than a u32 holds.
  std::string long_varint = fixtures::CompactWriter().varint(1).raw("\xff\xff\xff\xff\x1f").take();
  // Two cases join zstd frames end to end or expand a tiny file hugely. The sizes in the messages
  // are decoded sizes: 2^31 + 5 is 2147483653, and 64 << 20 is 67108864.
  const std::vector<Case> cases = {
      {"one trailing byte", fixtures::zstd_compress(good + "x"), "payload has 1 trailing bytes"},
      {"ends early", fixtures::zstd_compress(truncated), "postcard-v1"},
      {"u32 out of range", fixtures::zstd_compress(long_varint), "postcard-v1"},
      {"not zstd", "not a zstd stream", "invalid zstd section"},
      {"over 2^31 bytes", fixtures::zstd_zeros((std::uint64_t{1} << 31) + 5),
       "payload is 2147483653 bytes; limit is 2147483648"},
      {"zeros after the maps", fixtures::zstd_compress(good) + fixtures::zstd_zeros(64ull << 20),
       "payload has 67108864 trailing bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::FixtureDir fx;
    fixtures::write_disk_graph_dir(fx.path() / "g", small_graph());
    // Written after the directory, so the rest of the graph stays valid and the refusal can be put
    // down to this file.
    fx.write("g/overflow_edges.bin.zst", c.file);
    auto opened = open_disk_graph(fx.path() / "g");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, IoErrorKind::Other);
    EXPECT_NE(opened.error().message.find(c.text), std::string::npos) << opened.error().message;
  }
}

// Zeros after the two maps settle the payload on its first bytes: they are counted, not kept.
TEST(OpenDiskGraphOverflow, KeepsOnlyTheHeadThatHoldsBothMaps) {
  const std::string good = fixtures::overflow_payload({{1, {{2, 3}}}}, {});
  const std::string stream = fixtures::zstd_compress(good) + fixtures::zstd_zeros(256ull << 20);
  auto out = codec::decode_zstd_payload(fixtures::byte_span(stream), codec::kPayloadLimit,
                                        overflow_adjacency_head());
  ASSERT_TRUE(out) << out.error().message;
  // The length covers the maps plus all 256 MiB of zeros, while the allocation stays below 1 MiB.
  // The tail is thus decoded and counted without a buffer to hold it.
  EXPECT_EQ(out->length, good.size() + (256ull << 20));
  EXPECT_LT(out->allocation(), 1u << 20);
}

TEST(OpenDiskGraphTiming, PrintsFivePhaseLinesInOrder) {
  fixtures::FixtureDir fx;
  fixtures::write_disk_graph_dir(fx.path() / "g", small_graph());
  ::setenv("TARNEL_LOAD_TIMING", "", 1);
  ::testing::internal::CaptureStderr();
  auto opened = open_disk_graph(fx.path() / "g");
  // Output is collected and the variable removed before the first assertion, because a failing
  // ASSERT leaves the test at once and would skip both.
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::unsetenv("TARNEL_LOAD_TIMING");
  ASSERT_TRUE(opened) << opened.error().message;
  const std::vector<std::string> stages = {"dg.meta_parse", "dg.segment_csr", "dg.edge_properties",
                                           "dg.overflow_edges", "dg.segment_manifest"};
  std::istringstream lines(err);
  std::string line;
  std::size_t i = 0;
  const std::regex form(R"(\[TIMING\] stage=([a-z_.]+) dur_ms=[0-9]+\.[0-9])");
  while (std::getline(lines, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, form)) << line;
    // Checked before stages is indexed, so a sixth line fails the test and does not read past the
    // list.
    ASSERT_LT(i, stages.size());
    EXPECT_EQ(m[1].str(), stages[i++]);
  }
  EXPECT_EQ(i, 5u);
  // getline returns a last line with or without its newline, so the loop above cannot tell whether
  // the output ends in one.
  EXPECT_EQ(err.back(), '\n');
}

TEST(OpenDiskGraphTiming, SilentWithoutTheSwitchAndForFailedPhases) {
  fixtures::FixtureDir fx;
  auto dir = small_graph();
  // An unsupported format makes the open fail in the edge property phase, after the arrays have
  // loaded. With the switch on, the finished phase has its line and the failed one has none.
  dir.meta.edge_properties_format = 3;
  fixtures::write_disk_graph_dir(fx.path() / "g", dir);
  ::unsetenv("TARNEL_LOAD_TIMING");
  ::testing::internal::CaptureStderr();
  ASSERT_FALSE(open_disk_graph(fx.path() / "g"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ::setenv("TARNEL_LOAD_TIMING", "1", 1);
  ::testing::internal::CaptureStderr();
  ASSERT_FALSE(open_disk_graph(fx.path() / "g"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::unsetenv("TARNEL_LOAD_TIMING");
  EXPECT_NE(err.find("stage=dg.segment_csr"), std::string::npos);
  EXPECT_EQ(err.find("stage=dg.edge_properties"), std::string::npos);
}

}  // namespace
}  // namespace open_disk_graph_overflow_tests
}  // namespace tarnel::engine
