#include "visual-core/query_cells/node_field_cell.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/storage_mode.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/io/storage_mode_switch.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_writes.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "tools/graph_writer/segment_columns_writer.h"

namespace tarnel::visual {
namespace node_field_cell_tests {
namespace {

using engine::Value;

// A cell as one line: its state, then the type and payload of a scalar value or the reason and
// preview of a truncated one.
std::string describe(const RecordCell& cell) {
  if (const auto* v = cell.as<RecordCell::Value>()) {
    std::string out = "value " + std::string(typed_value_type_name(v->value.type()));
    if (const auto* s = v->value.as<TypedValue::String>()) out += " " + s->text;
    if (const auto* i = v->value.as<TypedValue::Int64>()) out += " " + i->digits;
    if (const auto* u = v->value.as<TypedValue::UniqueId>()) out += " " + u->digits;
    return out;
  }
  if (const auto* u = cell.as<RecordCell::Unavailable>()) return "unavailable: " + u->reason;
  if (const auto* t = cell.as<RecordCell::Truncated>()) {
    return "truncated: " + t->reason + " [" + t->preview + "]";
  }
  return std::string(record_cell_state_name(cell.state()));
}

// 5,000 bytes, 2,500 characters: a preview of 256 characters takes 512 bytes.
std::string long_title() {
  std::string out;
  for (int i = 0; i < 2500; ++i) out += "\xc3\xb8";
  return out;
}
std::string long_title_preview() {
  std::string out;
  for (int i = 0; i < 256; ++i) out += "\xc3\xb8";
  return out;
}
const std::string kFullTitle(4064, 't');

constexpr std::size_t kWideProperties = 5000;
constexpr std::size_t kInspectedProperties = 4096;

std::string wide_name(std::size_t i) { return "w" + std::to_string(i); }

// The same small graph in each storage kind. Nodes:
//   0 Person: id 7, a 5,000-byte title, age 41, name "Ann", note stored as null;
//   1 Person: no id, a 4,064-byte title, age 52, a 5,000-byte bio, no name and no note;
//   2 a vacant slot (a deleted node);
//   3 Wide: 5,000 integer properties w0..w4999;
//   4 City: id "c1", title "Oslo", mayor "Ann", population null, all in its type's columns;
//   5 Wide: 4,096 integer properties w0..w4095.
// The memory and mapped graphs load from a container whose Person and Wide nodes keep their own
// properties; the disk graph keeps every node's row in column segments, its stored null and its
// wide row in overflow rows. A typed column keeps no null of its own: its null row reads as absent.
enum class Storage { Memory, Mapped, Disk };

std::string storage_name(Storage s) {
  switch (s) {
    case Storage::Memory:
      return "memory";
    case Storage::Mapped:
      return "mapped";
    case Storage::Disk:
      break;
  }
  return "disk";
}

std::shared_ptr<engine::DirGraph> container_graph(engine::StorageMode mode) {
  fixtures::ContainerDescription g;
  g.nodes.push_back(fixtures::ContainerNode{
      Value::int64(7),
      Value::string(long_title()),
      "Person",
      {{"age", Value::int64(41)}, {"name", Value::string("Ann")}, {"note", Value::null()}}});
  g.nodes.push_back(
      fixtures::ContainerNode{Value::null(),
                              Value::string(kFullTitle),
                              "Person",
                              {{"age", Value::int64(52)}, {"bio", Value::string(long_title())}}});
  g.nodes.emplace_back();
  fixtures::ContainerNode wide{Value::int64(9), Value::string("wide"), "Wide", {}};
  for (std::size_t i = 0; i < kWideProperties; ++i) {
    wide.properties.emplace_back(wide_name(i), Value::int64(1));
  }
  fixtures::ContainerNode inspected = wide;
  inspected.properties.resize(kInspectedProperties);
  g.nodes.push_back(std::move(wide));
  g.nodes.push_back(fixtures::ContainerNode{Value::null(), Value::null(), "City", {}});
  g.nodes.push_back(std::move(inspected));
  g.column_sections.push_back(
      {"City",
       {fixtures::PackedRecord{"__id__", "string", fixtures::packed_string({"c1"})},
        fixtures::PackedRecord{"__title__", "string", fixtures::packed_string({"Oslo"})},
        fixtures::PackedRecord{"mayor", "string", fixtures::packed_string({"Ann"})},
        fixtures::PackedRecord{"population", "int64", fixtures::packed_int64({std::nullopt})}},
       {{"mayor", "string"}, {"population", "int64"}},
       {}});
  g.extra_metadata.push_back(
      R"("node_type_metadata":{"City":{"mayor":"string","population":"int64"}})");
  const std::string bytes = fixtures::write_container(g);
  engine::LoadOptions options;
  options.storage_mode = mode;
  auto loaded = engine::open_graph_bytes(fixtures::byte_span(bytes), options);
  EXPECT_TRUE(loaded.has_value()) << loaded.error().message;
  return loaded ? *loaded : nullptr;
}

std::shared_ptr<engine::DirGraph> disk_graph(const fixtures::FixtureDir& dir) {
  fixtures::SegmentBuilder columns;
  columns.type("Person", 2)
      .int_ids({7, std::nullopt})
      .titles({long_title(), kFullTitle})
      .int_property("age", {41, 52})
      .string_property("name", {"Ann", std::nullopt})
      .string_property("bio", {std::nullopt, long_title()});
  // Row 0 keeps its stored null in its overflow row; row 1 has none.
  const std::string person_overflow =
      fixtures::OverflowRowWriter().raw_entry(fixtures::fixture_key("note"), 0, "").bytes();
  auto& person = columns.metas().back();
  person.overflow_data = columns.append(person_overflow);
  person.overflow_offsets =
      columns.append(fixtures::u64_array({0, person_overflow.size(), person_overflow.size()}));
  person.has_overflow = true;

  fixtures::OverflowRowWriter wide_row;
  fixtures::OverflowRowWriter inspected_row;
  for (std::size_t i = 0; i < kWideProperties; ++i) {
    wide_row.int64(fixtures::fixture_key(wide_name(i)), 1);
    if (i < kInspectedProperties) inspected_row.int64(fixtures::fixture_key(wide_name(i)), 1);
  }
  const std::string wide_overflow = wide_row.bytes() + inspected_row.bytes();
  columns.type("Wide", 2).int_ids({9, 10}).titles({"wide", "inspected"});
  auto& wide = columns.metas().back();
  wide.overflow_data = columns.append(wide_overflow);
  wide.overflow_offsets =
      columns.append(fixtures::u64_array({0, wide_row.bytes().size(), wide_overflow.size()}));
  wide.has_overflow = true;

  columns.type("City", 1)
      .string_ids({"c1"})
      .titles({"Oslo"})
      .string_property("mayor", {"Ann"})
      .int_property("population", {std::nullopt});

  fixtures::DirGraphFixture g;
  g.nodes = {{"Person"}, {"Person"}, {"Person", false}, {"Wide"}, {"City"}, {"Wide"}};
  g.rows_per_type = true;
  g.extra_files["columns.bin"] = columns.file();
  g.extra_files["columns_meta.json"] = fixtures::columns_meta_json(columns.metas());
  const auto root = fixtures::write_dir_graph(dir.path() / "graph", g);
  auto loaded = engine::open_graph_path(root.string(), {});
  EXPECT_TRUE(loaded.has_value()) << loaded.error().message;
  return loaded ? *loaded : nullptr;
}

class NodeFieldCellStorage : public ::testing::TestWithParam<Storage> {
 protected:
  void SetUp() override {
    switch (GetParam()) {
      case Storage::Memory:
        graph_ = container_graph(engine::StorageMode::Memory);
        break;
      case Storage::Mapped:
        graph_ = container_graph(engine::StorageMode::Mapped);
        break;
      case Storage::Disk:
        graph_ = disk_graph(dir_);
        break;
    }
    ASSERT_NE(graph_, nullptr);
    const engine::StorageMode expected[] = {engine::StorageMode::Memory,
                                            engine::StorageMode::Mapped, engine::StorageMode::Disk};
    EXPECT_EQ(engine::current_storage_mode(*graph_), expected[static_cast<int>(GetParam())]);
    // Node 4 is read from its type's column store in every kind.
    const auto city = engine::storage_resolve_node(graph_->backend, 4);
    ASSERT_TRUE(city.has_value());
    EXPECT_NE(city->store, nullptr);
  }

  fixtures::FixtureDir dir_;
  std::shared_ptr<engine::DirGraph> graph_;
};

TEST_P(NodeFieldCellStorage, ReadsEachKindOfField) {
  struct Case {
    std::string name;
    std::uint32_t node;
    std::string field;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"type name", 0, "type", "value string Person"},
      {"type name of another type", 3, "type", "value string Wide"},
      {"integer id", 0, "id", "value int64 7"},
      {"no id", 1, "id", "null"},
      {"integer property", 1, "age", "value int64 52"},
      {"text property", 0, "name", "value string Ann"},
      {"a 4,064-byte title", 1, "title", "value string " + kFullTitle},
      {"a 5,000-byte title", 0, "title",
       "truncated: string exceeds 4096 byte conversion budget [" + long_title_preview() + "]"},
      {"a 5,000-byte text property", 1, "bio",
       "truncated: string exceeds 4096 byte conversion budget [" + long_title_preview() + "]"},
      {"stored null", 0, "note", "null"},
      {"absent property", 1, "note", "missing"},
      {"absent on a node with 5,000 properties", 3, "nothing",
       "unavailable: null/absence inspection exceeds 4096 source properties"},
      {"present on a node with 5,000 properties", 3, "w4999", "value int64 1"},
      {"absent on a node with 4,096 properties", 5, "w4096", "missing"},
      {"deleted node", 2, "title", "unavailable: node is absent from this source snapshot"},
      {"id from a column", 4, "id", "value string c1"},
      {"title from a column", 4, "title", "value string Oslo"},
      {"text from a column", 4, "mayor", "value string Ann"},
      {"null row of a typed column", 4, "population", "missing"},
      {"index past the graph", 40, "type", "unavailable: node is absent from this source snapshot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(node_field_cell(*graph_, c.node, c.field)), c.expected);
    if (const auto* disk = engine::backend_disk_graph(graph_->backend)) {
      EXPECT_EQ(disk->arena->open_scope_count(), 0u) << "the read scope outlived the read";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllStorage, NodeFieldCellStorage,
                         ::testing::Values(Storage::Memory, Storage::Mapped, Storage::Disk),
                         [](const auto& info) { return storage_name(info.param); });

TEST(NodeFieldCell, ATypeTheInternerLacksIsUnavailable) {
  engine::DirGraph graph = engine::new_graph();
  const engine::InternedKey ghost = engine::InternedKey::of("Ghost");
  const auto node = engine::backend_add_node(
      graph.backend, engine::NodeRecord(Value::null(), Value::null(), ghost,
                                        {{engine::InternedKey::of("a"), Value::int64(1)}}));
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(describe(node_field_cell(graph, *node, "type")),
            fmt::format("unavailable: Internal error at StringInterner::resolve: InternedKey {} "
                        "not found in StringInterner (0 entries)",
                        ghost.value()));
  // Fields other than the type need no name from the interner.
  EXPECT_EQ(describe(node_field_cell(graph, *node, "a")), "value int64 1");
}

TEST(TextCell, CutsOnlyPastTheBudget) {
  struct Case {
    std::string name;
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"empty", "", "value string "},
      {"4,064 bytes", std::string(4064, 'a'), "value string " + std::string(4064, 'a')},
      {"4,065 bytes", std::string(4065, 'a'),
       "truncated: string exceeds 4096 byte conversion budget [" + std::string(256, 'a') + "]"},
      {"5,000 bytes of two-byte characters", long_title(),
       "truncated: string exceeds 4096 byte conversion budget [" + long_title_preview() + "]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(text_cell(c.text)), c.expected);
  }
}

}  // namespace
}  // namespace node_field_cell_tests
}  // namespace tarnel::visual
