/*
 * Exercises the optional sidecar files of a graph directory: embeddings, time series and secondary
 * labels. A test fills a DirGraphFixture, writes it with write_dir_graph and loads it with
 * load_disk_graph_dir, in some tests followed by a direct load_disk_sidecars call on the loaded
 * graph. Embeddings and time series come back as stores, while secondary labels are looked up in
 * the graph itself. Absent files give empty stores, but a file that is present and cannot be read
 * or decoded must fail the whole load with a message naming it.
 */
#include "engine/graph/io/directory/disk_sidecars.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/codec/compact_head.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/directory/dir_loader.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "tools/graph_writer/zstd_frames.h"

namespace tarnel::engine {
namespace disk_sidecars_tests {
namespace {

using fixtures::DirGraphFixture;
using fixtures::EmbeddingStoreFixture;
using fixtures::FixtureDir;

// Node numbers run from 0 to 2, and the slot, series and label lists in the tests below refer to
// them.
DirGraphFixture three_people() {
  DirGraphFixture g;
  g.nodes = {{"Person"}, {"Person"}, {"Person"}};
  g.edges = {{0, 1, "KNOWS"}};
  return g;
}

// This text, the cause and corrupt_suffix together form the full message; the parenthesis opened
// here is closed by the suffix.
std::string corrupt_prefix(std::string_view file) {
  return "disk graph sidecar '" + std::string(file) + "' exists but is corrupt (";
}

std::string corrupt_suffix(std::string_view file) {
  return "); refusing to load the graph with this data silently missing. Restore '" +
         std::string(file) +
         "' from a backup, rebuild the graph, or delete the file to load without it.";
}

TEST(DiskSidecars, ADirectoryWithoutThemLoadsWithEmptyStores) {
  FixtureDir dir;
  const auto root = fixtures::write_dir_graph(dir.path() / "g", three_people());
  auto graph = load_disk_graph_dir(root);
  ASSERT_TRUE(graph.has_value()) << graph.error().message;
  // The direct call returns the stores as a value of its own, so they can be checked apart from
  // what the loader put in the graph.
  const auto data = load_disk_sidecars(root, **graph);
  ASSERT_TRUE(data.has_value());
  EXPECT_TRUE(data->embeddings.empty());
  EXPECT_TRUE(data->timeseries.empty());
  EXPECT_FALSE((*graph)->has_secondary_labels);
}

TEST(DiskSidecars, TheLoaderInstallsTheStoresIntoTheGraph) {
  FixtureDir dir;
  DirGraphFixture g = three_people();
  // With dimension 2 the four numbers form two slots: slot 0 holds (3, 4) for node 2 and slot 1
  // holds (0, 1) for node 0.
  g.embeddings = {{"Person", "vec", 2, {3, 4, 0, 1}, {2, 0}}};
  g.timeseries = {{1, "temp", {{10, 1.5}}}};
  auto graph = load_disk_graph_dir(fixtures::write_dir_graph(dir.path() / "g", g));
  ASSERT_TRUE(graph.has_value()) << graph.error().message;
  const auto store = (*graph)->embedding_stores.find({"Person", "vec"});
  ASSERT_NE(store, (*graph)->embedding_stores.end());
  EXPECT_EQ(store->second.slot_nodes, (std::vector<std::uint32_t>{2, 0}));
  EXPECT_EQ(store->second.norms.size(), 2u);
  EXPECT_EQ((*graph)->timeseries.count({1, "temp"}), 1u);
}

TEST(DiskSidecars, DecodesEveryFileAndComputesNorms) {
  FixtureDir dir;
  DirGraphFixture g = three_people();
  g.embeddings = {{"Person", "vec", 2, {3, 4, 0, 1}, {2, 0}}};
  g.timeseries = {{1, "temp", {{10, 1.5}, {20, -2.0}}}};
  // The label's nodes are listed as 2, 0 and come back as 0, 2, in ascending order. The
  // embedding's 2, 0 above keeps its order, because there the position is the slot number.
  g.secondary_labels = {{"Admin", {2, 0}}};
  const auto root = fixtures::write_dir_graph(dir.path() / "g", g);
  auto graph = load_disk_graph_dir(root);
  ASSERT_TRUE(graph.has_value()) << graph.error().message;
  const auto data = load_disk_sidecars(root, **graph);
  ASSERT_TRUE(data.has_value()) << data.error().message;
  ASSERT_EQ(data->embeddings.size(), 1u);
  const EmbeddingStore& store = data->embeddings.begin()->second;
  EXPECT_EQ(data->embeddings.begin()->first,
            (std::pair<std::string, std::string>{"Person", "vec"}));
  EXPECT_EQ(store.slot_nodes, (std::vector<std::uint32_t>{2, 0}));
  ASSERT_EQ(store.norms.size(), 2u);
  // The fixture gives no norms, so these are computed: the square root of 9 + 16 is 5, and that of
  // 0 + 1 is 1.
  EXPECT_FLOAT_EQ(store.norms[0], 5.0f);
  EXPECT_FLOAT_EQ(store.norms[1], 1.0f);
  const auto series = data->timeseries.find({1, "temp"});
  ASSERT_NE(series, data->timeseries.end());
  EXPECT_EQ(series->second.size(), 2u);
  EXPECT_TRUE((*graph)->has_secondary_labels);
  EXPECT_EQ((*graph)->secondary_labels.at(InternedKey::of("Admin")),
            (std::vector<std::uint32_t>{0, 2}));
}

struct FaultCase {
  std::string name;
  std::string file;
  std::function<void(DirGraphFixture&)> damage;
  std::string cause_part;  // must appear between the parentheses
};

TEST(DiskSidecars, APresentButBrokenFileFailsTheLoad) {
  // Wraps the stores in a well-formed frame, so that a failure comes from the stores' contents and
  // not from an outer layer.
  const auto payload_with = [](std::vector<EmbeddingStoreFixture> stores) {
    return fixtures::disk_sidecar(fixtures::embeddings_payload(stores));
  };
  // The embedding cases go from the outer layer inwards: compression, frame, codec tag, payload,
  // then agreement within a store. A case must pass the earlier layers to reach the cause it
  // expects.
  const std::vector<FaultCase> cases = {
      {"empty embeddings", "embeddings.bin.zst", [](DirGraphFixture& g) { g.embeddings_raw = ""; },
       "invalid zstd section"},
      {"embeddings not compressed", "embeddings.bin.zst",
       [](DirGraphFixture& g) { g.embeddings_raw = "TRNDSC1"; }, "invalid zstd section"},
      {"embeddings without the frame", "embeddings.bin.zst",
       [](DirGraphFixture& g) { g.embeddings_raw = fixtures::zstd_compress("\x01"); },
       "unframed disk sidecar"},
      {"embeddings with another codec tag", "embeddings.bin.zst",
       [](DirGraphFixture& g) {
         g.embeddings_raw = fixtures::disk_sidecar(fixtures::embeddings_payload({}), 7);
       },
       "disk sidecar has an invalid codec tag"},
      {"embeddings with trailing bytes", "embeddings.bin.zst",
       [](DirGraphFixture& g) {
         g.embeddings_raw = fixtures::disk_sidecar(fixtures::embeddings_payload({}) + "x");
       },
       "disk sidecar payload is undecodable"},
      {"3 slots of dimension 4 with 11 numbers", "embeddings.bin.zst",
       [&](DirGraphFixture& g) {
         // Three slots of dimension 4 need 12 numbers, one more than given.
         g.embeddings_raw =
             payload_with({{"Person", "vec", 4, std::vector<float>(11, 1.0f), {0, 1, 2}}});
       },
       "embedding data cardinality does not match its slot count"},
      {"one node in two slots", "embeddings.bin.zst",
       [&](DirGraphFixture& g) {
         // Both slots name node 0, so the map from nodes to slots has one entry against two slots.
         // The two numbers do fit two slots of dimension 1, which gets the case past the check on
         // the data size.
         g.embeddings_raw = payload_with({{"Person", "vec", 1, {1, 2}, {0, 0}}});
       },
       "embedding node/slot maps have different cardinalities"},
      {"slot map pointing elsewhere", "embeddings.bin.zst",
       [&](DirGraphFixture& g) {
         // Both maps have two entries, so only a pairwise check notices that the slot list puts
         // node 0 in slot 0 while the pairs link 0 with 1.
         g.embeddings_raw =
             payload_with({{"Person",
                            "vec",
                            1,
                            {1, 2},
                            {0, 1},
                            std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}, {1, 0}}}});
       },
       "embedding node/slot maps are not a bijection"},
      {"broken timeseries after valid embeddings", "timeseries.bin.zst",
       [](DirGraphFixture& g) {
         // Valid embeddings let the load get as far as the time series, so the message must name
         // the second file.
         g.embeddings = {{"Person", "vec", 1, {1}, {0}}};
         g.timeseries_raw = fixtures::disk_sidecar("\x05");
         // Never read: the load stops at the time series.
         g.secondary_labels_raw = "";
       },
       "disk sidecar payload is undecodable"},
      {"secondary labels with another header", "secondary_labels.bin.zst",
       [](DirGraphFixture& g) {
         g.secondary_labels_raw = fixtures::zstd_compress("just some text, no label header");
       },
       "secondary_labels.bin.zst decompressed but its header is unrecognised"},
      {"secondary labels not compressed", "secondary_labels.bin.zst",
       [](DirGraphFixture& g) { g.secondary_labels_raw = "TRNSLBL1"; }, "invalid zstd section"},
      // Counted past the head that holds the whole record, so the count is exact.
      {"zeros after the embeddings", "embeddings.bin.zst",
       [](DirGraphFixture& g) {
         // The zeros are compressed separately and follow the complete sidecar; decompression
         // joins the two. 64 << 20 is 67,108,864, the number in the message.
         g.embeddings_raw = fixtures::disk_sidecar(fixtures::embeddings_payload({})) +
                            fixtures::zstd_zeros(64 << 20);
       },
       "disk sidecar payload is undecodable: payload has 67108864 trailing bytes"},
      {"zeros after the time series", "timeseries.bin.zst",
       [](DirGraphFixture& g) {
         g.timeseries_raw = fixtures::disk_sidecar(fixtures::timeseries_payload({})) +
                            fixtures::zstd_zeros(64 << 20);
       },
       "disk sidecar payload is undecodable: payload has 67108864 trailing bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir;
    DirGraphFixture g = three_people();
    c.damage(g);
    const auto root = fixtures::write_dir_graph(dir.path() / "g", g);
    const auto graph = load_disk_graph_dir(root);
    ASSERT_FALSE(graph.has_value());
    const std::string& text = graph.error().message;
    EXPECT_EQ(graph.error().kind, IoErrorKind::InvalidData);
    EXPECT_TRUE(text.starts_with(corrupt_prefix(c.file))) << text;
    EXPECT_TRUE(text.ends_with(corrupt_suffix(c.file))) << text;
    // A partial match leaves room for further detail in the cause, such as the decompressor's own
    // text.
    EXPECT_NE(text.find(c.cause_part), std::string::npos) << text;
  }
}

// The loader's judge settles a framed payload once its record ends: the zeros after it are
// counted, never kept.
TEST(DiskSidecars, AFramedPayloadIsKeptOnlyUpToItsRecord) {
  const std::string stream =
      fixtures::disk_sidecar(fixtures::embeddings_payload({})) + fixtures::zstd_zeros(256ull << 20);
  auto out = decode_framed_sidecar(fixtures::byte_span(stream),
                                   codec::framed_payload_head(decode_embeddings_compact));
  ASSERT_TRUE(out) << out.error().message;
  // The length counts the header, the single byte of an empty payload and all 268,435,456 zeros.
  EXPECT_EQ(out->length, codec::kDiskSidecarHeaderSize + 1 + (256ull << 20));
  // The buffer stays below 1 MiB, or 1,048,576 bytes, which a decoder that kept the zeros would
  // exceed by far.
  EXPECT_LT(out->allocation(), 1u << 20);
}

TEST(DiskSidecars, AnUnreadableFileIsCorruptNotAbsent) {
  FixtureDir dir;
  DirGraphFixture g = three_people();
  // A folder where the file should be: it exists, but reading it fails.
  g.extra_files["embeddings.bin.zst/inner"] = "x";
  const auto root = fixtures::write_dir_graph(dir.path() / "g", g);
  const auto graph = load_disk_graph_dir(root);
  ASSERT_FALSE(graph.has_value());
  // Only the fixed start is compared; the cause depends on how the read fails.
  EXPECT_TRUE(graph.error().message.starts_with(corrupt_prefix("embeddings.bin.zst")))
      << graph.error().message;
}

}  // namespace
}  // namespace disk_sidecars_tests
}  // namespace tarnel::engine
