/*
 * Builds small graphs and looks up single nodes with query_node_lookup, checking the type, title,
 * property cells and bounds that come back. The parameterized tests write one container to bytes
 * and open it afresh for each test, once in memory and once mapped. The last test writes a similar
 * graph as a directory and reads it through the disk backend, where it also checks that no read
 * scope stays open. Nodes are addressed by their position in the fixture, so the order in which
 * they are added matters to every lookup.
 */
#include "visual-core/query/node_detail.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/storage_mode.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "tools/graph_writer/segment_columns_writer.h"
#include "visual-core/protocol/wire_values.h"

namespace tarnel::visual {
namespace node_detail_tests {
namespace {

using engine::Value;

// Counts pieces, not bytes: the two-byte "\xc3\xb8" repeated 5,000 times is 5,000 characters in
// 10,000 bytes.
std::string repeated(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// The leading zero makes name order equal number order. Without it "p10" would sort before "p2"
// and the expected first 32 names would be different ones. This holds for 0 to 99.
std::string property_name(int i) { return (i < 10 ? "p0" : "p") + std::to_string(i); }

// 0 Wide: 40 integer properties p00..p39 (given in reverse), title "wide".
// 1 City: null title and id standing for its type's columns (title "Oslo").
// 2 Person: a 5,000-character title, big = 2^53, note stored null, a 5,000-byte text.
// 3 Odd: one property with a 300-byte name.
std::shared_ptr<engine::DirGraph> detail_graph(engine::StorageMode mode) {
  fixtures::ContainerDescription g;
  fixtures::ContainerNode wide{Value::int64(1), Value::string("wide"), "Wide", {}};
  // Added from p39 down to p00, so a lookup that merely kept the stored order would fail.
  for (int i = 39; i >= 0; --i) wide.properties.emplace_back(property_name(i), Value::int64(i));
  g.nodes.push_back(std::move(wide));
  g.nodes.push_back(fixtures::ContainerNode{Value::null(), Value::null(), "City", {}});
  // 2^53 is where doubles stop holding every integer, so its cell shows that the value is written
  // as exact text.
  g.nodes.push_back(fixtures::ContainerNode{Value::int64(3),
                                            Value::string(repeated("\xc3\xb8", 5000)),
                                            "Person",
                                            {{"big", Value::int64(std::int64_t{1} << 53)},
                                             {"note", Value::null()},
                                             {"bio", Value::string(std::string(5000, 'b'))}}});
  g.nodes.push_back(fixtures::ContainerNode{
      Value::int64(4), Value::string("odd"), "Odd", {{std::string(300, 'n'), Value::int64(1)}}});
  // Each column holds one entry because the graph has a single City node.
  g.column_sections.push_back(
      {"City",
       {fixtures::PackedRecord{"__id__", "string", fixtures::packed_string({"c1"})},
        fixtures::PackedRecord{"__title__", "string", fixtures::packed_string({"Oslo"})},
        fixtures::PackedRecord{"mayor", "string", fixtures::packed_string({"Ann"})}},
       {{"mayor", "string"}},
       {}});
  g.extra_metadata.push_back(R"("node_type_metadata":{"City":{"mayor":"string"}})");
  engine::LoadOptions options;
  options.storage_mode = mode;
  auto loaded =
      engine::open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), options);
  // A fatal assertion cannot be used in a function that returns a value, so a failed load is
  // recorded here and a null pointer returned for the caller to stop on.
  EXPECT_TRUE(loaded.has_value()) << loaded.error().message;
  return loaded ? *loaded : nullptr;
}

// Comparing the written text checks the state, the type and the value of a cell in one step.
std::string cell_json(const RecordCell& cell) {
  return engine::json::write_compact(
      [&](engine::json::JsonWriter& w) { return wire_write_record_cell(w, cell); });
}

class NodeDetailStorage : public ::testing::TestWithParam<engine::StorageMode> {
 protected:
  void SetUp() override {
    graph_ = detail_graph(GetParam());
    // A fatal failure here keeps the test body from running, so the tests can dereference the
    // graph.
    ASSERT_NE(graph_, nullptr);
  }
  NodeDetail lookup(std::uint32_t node) {
    // The slot 17 has nothing to do with the node looked up. It must come back unchanged in the
    // detail.
    auto detail = query_node_lookup(*graph_, 17, node);
    EXPECT_TRUE(detail.has_value()) << core_error_display(detail.error());
    // After a failed lookup the test goes on with an empty detail, so size checks must come before
    // indexing.
    return detail ? std::move(*detail) : NodeDetail{};
  }
  std::shared_ptr<engine::DirGraph> graph_;
};

TEST_P(NodeDetailStorage, ShowsTheFirstThirtyTwoPropertiesByName) {
  const NodeDetail d = lookup(0);
  EXPECT_EQ(d.protocol_version, 10u);
  EXPECT_EQ(d.slot, 17u);
  EXPECT_EQ(d.node_id, 0u);
  EXPECT_EQ(d.node_type, "Wide");
  EXPECT_EQ(d.title, "wide");
  EXPECT_FALSE(d.title_truncated);
  // 32 returned of 40 in total: p00 to p31 are shown and p32 to p39 are only counted.
  EXPECT_EQ(d.property_bound, (BoundInfo{32, 40, true}));
  ASSERT_EQ(d.properties.size(), 32u);
  for (int i = 0; i < 32; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.properties[i].first, property_name(i));
    // Each value equals the number in its name, so a value paired with the wrong name would be
    // noticed.
    EXPECT_EQ(
        cell_json(d.properties[i].second),
        R"({"state":"value","value":{"type":"int64","value":")" + std::to_string(i) + R"("}})");
  }
}

TEST_P(NodeDetailStorage, ANullTitleReadsTheTitleColumn) {
  const NodeDetail d = lookup(1);
  EXPECT_EQ(d.node_type, "City");
  EXPECT_EQ(d.title, "Oslo");
  // Only "mayor" is listed: the id and title columns feed the node itself and do not count as
  // properties.
  ASSERT_EQ(d.properties.size(), 1u);
  EXPECT_EQ(d.properties[0].first, "mayor");
  EXPECT_EQ(cell_json(d.properties[0].second),
            R"({"state":"value","value":{"type":"string","value":"Ann"}})");
}

TEST_P(NodeDetailStorage, BoundsTheTitleAndTheCells) {
  const NodeDetail d = lookup(2);
  // The limit counts characters, not bytes. Of the 5,000 two-byte characters 4,096 remain, which
  // is 8,192 bytes, and none is split.
  EXPECT_EQ(d.title, repeated("\xc3\xb8", 4096));
  EXPECT_TRUE(d.title_truncated);
  // The bound speaks of how many properties are listed, so it stays untruncated although the text
  // of "bio" is cut. The stored null counts as a property too.
  EXPECT_EQ(d.property_bound, (BoundInfo{3, 3, false}));
  ASSERT_EQ(d.properties.size(), 3u);
  EXPECT_EQ(d.properties[0].first, "big");
  EXPECT_EQ(cell_json(d.properties[0].second),
            R"({"state":"value","value":{"type":"int64","value":"9007199254740992"}})");
  EXPECT_EQ(d.properties[1].first, "bio");
  EXPECT_EQ(d.properties[1].second.state(), RecordCellState::Truncated);
  EXPECT_EQ(d.properties[2].first, "note");
  EXPECT_EQ(cell_json(d.properties[2].second), R"({"state":"null"})");
}

TEST_P(NodeDetailStorage, PassesOverOverlongNames) {
  const NodeDetail d = lookup(3);
  EXPECT_TRUE(d.properties.empty());
  // The property with the 300-byte name is left out but still counted, so the result is 0 of 1 and
  // marked truncated instead of looking like a node without properties.
  EXPECT_EQ(d.property_bound, (BoundInfo{0, 1, true}));
}

TEST_P(NodeDetailStorage, AnAbsentNodeIsRefused) {
  // The container has nodes 0 to 3, so 7 is past the end and must give an error, not an empty
  // detail.
  const auto d = query_node_lookup(*graph_, 0, 7);
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().kind(), CoreErrorKind::Request);
  EXPECT_EQ(core_error_display(d.error()), "node 7 is not in this graph");
}

INSTANTIATE_TEST_SUITE_P(Storage, NodeDetailStorage,
                         ::testing::Values(engine::StorageMode::Memory,
                                           engine::StorageMode::Mapped),
                         [](const auto& info) {
                           // Gives the two runs readable names in place of the default numbering.
                           return info.param == engine::StorageMode::Memory ? "memory" : "mapped";
                         });

// The same wide node and columnar city in a disk graph, every value in its type's columns.
TEST(NodeDetailDisk, ReadsColumnsAndClosesItsReadScope) {
  fixtures::FixtureDir dir;
  fixtures::SegmentBuilder columns;
  columns.type("Wide", 1).int_ids({1}).titles({"wide"});
  for (int i = 39; i >= 0; --i) columns.int_property(property_name(i), {i});
  columns.type("City", 1).string_ids({"c1"}).titles({"Oslo"}).string_property("mayor", {"Ann"});
  fixtures::DirGraphFixture g;
  // Makes Wide node 0 and City node 1, the ids looked up below.
  g.nodes = {{"Wide"}, {"City"}};
  g.rows_per_type = true;
  // A graph's interner names every property key its columns hold.
  for (int i = 0; i < 40; ++i) g.extra_names.push_back(property_name(i));
  g.extra_names.push_back("mayor");
  // The column file and its description come from the same builder, and both are taken only after
  // the last column was added.
  g.extra_files["columns.bin"] = columns.file();
  g.extra_files["columns_meta.json"] = fixtures::columns_meta_json(columns.metas());
  const auto root = fixtures::write_dir_graph(dir.path() / "graph", g);
  auto loaded = engine::open_graph_path(root.string(), {});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  const engine::DirGraph& graph = **loaded;
  const auto* disk = engine::backend_disk_graph(graph.backend);
  // Shows that the graph really opened on the disk backend, and guards the pointer through which
  // the scope counts are read.
  ASSERT_NE(disk, nullptr);

  const auto wide = query_node_lookup(graph, 0, 0);
  ASSERT_TRUE(wide.has_value()) << core_error_display(wide.error());
  EXPECT_EQ(wide->node_type, "Wide");
  EXPECT_EQ(wide->title, "wide");
  EXPECT_EQ(wide->property_bound, (BoundInfo{32, 40, true}));
  ASSERT_EQ(wide->properties.size(), 32u);
  EXPECT_EQ(wide->properties[31].first, "p31");
  // The count must be back at zero after the lookup, while the detail it returned is still in use.
  EXPECT_EQ(disk->arena->open_scope_count(), 0u);

  const auto city = query_node_lookup(graph, 0, 1);
  ASSERT_TRUE(city.has_value()) << core_error_display(city.error());
  EXPECT_EQ(city->title, "Oslo");
  EXPECT_EQ(disk->arena->open_scope_count(), 0u);

  const auto absent = query_node_lookup(graph, 0, 7);
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(core_error_display(absent.error()), "node 7 is not in this graph");
  // A refused lookup must leave no scope open either.
  EXPECT_EQ(disk->arena->open_scope_count(), 0u);
}

}  // namespace
}  // namespace node_detail_tests
}  // namespace tarnel::visual
