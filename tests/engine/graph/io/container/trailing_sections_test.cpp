/*
 * Builds small container files in memory, opens them with open_graph_bytes and checks what the
 * embeddings, time series, vector index and text index sections leave in the graph. Each test
 * starts from graph_with_sections, which lays those four sections over the three nodes of
 * small_graph, so the slots and type names in the section fixtures have to agree with that graph.
 * A test then damages or swaps a section, or records a storage mode, before the file is written. A
 * faulty index costs only that index, while a faulty time series section fails the whole load.
 */
#include "engine/graph/io/container/trailing_sections.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/io/storage_mode_switch.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine {
namespace trailing_sections_tests {
namespace {

using fixtures::byte_span;
using fixtures::ContainerDescription;

// Two Person nodes and a City; no column sections.
ContainerDescription small_graph() {
  // Slots 0 and 1 are the Person nodes and slot 2 is the City. The section fixtures refer to nodes
  // by these slots, so changing the order here breaks them.
  ContainerDescription g;
  for (std::int64_t i = 0; i < 2; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(i + 1), Value::string("p"), "Person", {{"nickname", Value::string("x")}}});
  }
  g.nodes.push_back(fixtures::ContainerNode{Value::string("c"), Value::string("C"), "City", {}});
  g.edges.push_back(fixtures::ContainerEdge{0, 2, "LIVES_IN", {}});
  return g;
}

// A vector index over the two slots of (Person, vec): both on layer 0, each the other's neighbour.
std::string vector_index_payload() {
  std::string out = "TRNVIDX1";
  fixtures::put_le32(out, 3);
  fixtures::CompactWriter w;
  w.count(1).str("Person").str("vec").varint(2).varint(8).varint(8).variant(0).varint(2).varint(2);
  // One level byte per slot: 0 means the slot goes no higher than layer 0.
  w.count(2).byte(0).byte(0);
  // Two slots, each with one layer holding one neighbour: slot 0 lists 1 and slot 1 lists 0.
  w.count(2).count(1).count(1).varint(1).count(1).count(1).varint(0);
  // Entry point 0, max level 0, seed 7, two insertions, two indexed slots, refresh limit 10 and no
  // stale slots. The install test reads back the insertion count, the watermark of 2 and the
  // limit.
  w.option(true).varint(0).varint(0).varint(7).varint(2).varint(2).varint(10).count(0);
  return out + w.take();
}

fixtures::TextIndexFixture nickname_index() {
  fixtures::TextIndexFixture index;
  index.node_type = "Person";
  index.property = "nickname";
  index.indexed_slot_count = 2;
  // The term "x" occurs once in each of the two Person nodes, which gives the total length of 2
  // that the install test expects.
  index.postings = {{"x", {{0, 1}, {1, 1}}}};
  index.documents = {0, 1};
  return index;
}

ContainerDescription graph_with_sections() {
  auto g = small_graph();
  // Two floats a vector: node 0 has (3, 4) and node 1 has (0, 1). The vector index below is for
  // the same (Person, vec) pair and is installed into this store.
  g.embeddings = fixtures::embeddings_payload({{"Person", "vec", 2, {3, 4, 0, 1}, {0, 1}}});
  g.timeseries = fixtures::timeseries_payload({{2, "temp", {{5, 1.5}}}});
  g.vector_index = vector_index_payload();
  g.text_index = fixtures::text_index_payload({nickname_index()});
  return g;
}

Result<std::shared_ptr<DirGraph>, IoError> load(const std::string& file, LoadOptions options = {}) {
  return open_graph_bytes(byte_span(file), options);
}

TEST(LoadPortableSidecarSections, InstallsStoresAndIndexesIntoTheGraph) {
  auto loaded = load(fixtures::write_container(graph_with_sections()));
  ASSERT_TRUE(loaded) << loaded.error().message;
  const DirGraph& g = **loaded;
  const EmbeddingStore& store = g.embedding_stores.at({"Person", "vec"});
  // The lengths of the two vectors: sqrt(9 + 16) = 5 and sqrt(0 + 1) = 1.
  EXPECT_EQ(store.norms, (std::vector<float>{5, 1}));
  ASSERT_TRUE(store.index.has_value());
  EXPECT_EQ(store.index->insertion_count, 2u);
  EXPECT_EQ(store.pending->watermark.load(), 2u);
  EXPECT_EQ(store.auto_refresh_limit.load(), 10u);
  EXPECT_EQ(g.timeseries.at({2, "temp"}), (std::vector<TimeseriesPoint>{{5, 1.5}}));
  ASSERT_TRUE(g.text_indexes.contains({"Person", "nickname"}));
  EXPECT_EQ(g.text_indexes.at({"Person", "nickname"})->core.total_length, 2u);
}

// Each case spoils one index section and expects the load to succeed with the other index still in
// place.
TEST(LoadPortableSidecarSections, LeavesOutFaultyIndexSectionsOnly) {
  struct Case {
    const char* name;
    // Applied to the bytes as the container is written, whereas `change` edits the description
    // before that.
    fixtures::ContainerDamage damage;
    std::function<void(ContainerDescription&)> change;
    bool vector_index;
    bool text_index;
  };
  const Case cases[] = {
      {"bad zstd in the text index",
       {.bad_zstd_section = std::string("text_index")},
       [](auto&) {},
       true,
       false},
      {"bad zstd in the vector index",
       {.bad_zstd_section = std::string("vector_index")},
       [](auto&) {},
       false,
       true},
      {"text index of another version",
       {},
       [](auto& g) {
         g.text_index = fixtures::text_index_payload({nickname_index()}, {.version = 2});
       },
       true,
       false},
      {"text index for an unknown type",
       {},
       [](auto& g) {
         auto index = nickname_index();
         // No node of small_graph has this type, so the index has nothing to attach to although
         // its payload is well formed.
         index.node_type = "Ghost";
         g.text_index = fixtures::text_index_payload({index});
       },
       true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = graph_with_sections();
    c.change(g);
    auto loaded = load(fixtures::write_container(g, c.damage));
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ((*loaded)->embedding_stores.at({"Person", "vec"}).index.has_value(), c.vector_index);
    EXPECT_EQ((*loaded)->text_indexes.contains({"Person", "nickname"}), c.text_index);
  }
}

// Unlike an index, the time series are data of the graph: the load reports the error instead of
// going on without them.
TEST(LoadPortableSidecarSections, FailsOnFaultyDataSections) {
  auto g = graph_with_sections();
  auto loaded = load(fixtures::write_container(g, {.bad_zstd_section = std::string("timeseries")}));
  ASSERT_FALSE(loaded);
  EXPECT_TRUE(loaded.error().message.starts_with("invalid zstd section: "))
      << loaded.error().message;
}

// A requested mode wins over a recorded one, and with neither the graph ends in memory.
TEST(LoadPortableGraph, EndsInTheRequestedOrRecordedStorageMode) {
  struct Case {
    const char* name;
    std::optional<std::string> recorded;
    std::optional<StorageMode> requested;
    StorageMode expected;
  };
  const Case cases[] = {
      {"nothing recorded or asked", std::nullopt, std::nullopt, StorageMode::Memory},
      {"mapped recorded", "mapped", std::nullopt, StorageMode::Mapped},
      {"mapped asked", std::nullopt, StorageMode::Mapped, StorageMode::Mapped},
      {"memory asked over mapped recorded", "mapped", StorageMode::Memory, StorageMode::Memory},
      {"default recorded", "default", std::nullopt, StorageMode::Memory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = graph_with_sections();
    // Each entry is the raw text of one JSON member, quotes included, such as
    // "storage_mode":"mapped".
    if (c.recorded) g.extra_metadata.push_back("\"storage_mode\":\"" + *c.recorded + "\"");
    LoadOptions options;
    options.storage_mode = c.requested;
    auto loaded = load(fixtures::write_container(g), options);
    ASSERT_TRUE(loaded) << loaded.error().message;
    const DirGraph& graph = **loaded;
    EXPECT_EQ(current_storage_mode(graph), c.expected);
    EXPECT_EQ(graph.mapped_mode, c.expected == StorageMode::Mapped);
    // The nodes and the edge 0 -> 2 must read the same through the backend in either mode.
    EXPECT_EQ(collect_node_indices(backend_node_iter(graph.backend)),
              (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(storage_neighbors(graph.backend, 0, Direction::Outgoing),
              (std::vector<std::uint32_t>{2}));
    // What the trailing sections installed stays in place.
    EXPECT_TRUE(graph.text_indexes.contains({"Person", "nickname"}));
  }
}

}  // namespace
}  // namespace trailing_sections_tests
}  // namespace tarnel::engine
