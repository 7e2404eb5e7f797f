#include "engine/graph/io/container/column_sections.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine {
namespace column_sections_tests {
namespace {

using fixtures::byte_span;
using fixtures::PackedRecord;

TEST(ReadColumnDirectoryNames, ListsNamesWithoutReservedOnes) {
  const std::string blob = fixtures::packed_store_blob({{"__id__", "int64", std::string(8, 0)},
                                                        {"b", "int64", std::string(8, 0)},
                                                        {"__title__", "string", ""},
                                                        {"__overflow_data__", "x", ""},
                                                        {"__overflow_offsets__", "x", ""},
                                                        {"a", "string", "xyz"}});
  const auto names = read_column_directory_names(byte_span(blob));
  ASSERT_TRUE(names) << names.error().message;
  EXPECT_EQ(*names, (std::vector<std::string>{"b", "a"}));
}

TEST(ReadColumnDirectoryNames, RefusesDamagedDirectories) {
  const std::string one = fixtures::packed_store_blob({{"age", "int64", std::string(8, 0)}});
  std::string overflow = fixtures::packed_store_blob({{"age", "int64", ""}});
  overflow.replace(overflow.size() - 8, 8, std::string(8, '\xff'));
  std::string bad_name;
  fixtures::put_le32(bad_name, 1);
  fixtures::put_le16(bad_name, 1);
  bad_name += "\xff";
  std::string too_many;
  fixtures::put_le32(too_many, 1'000'001);
  struct Case {
    const char* name;
    std::string payload;
    IoErrorKind kind;
    std::string expected;
  };
  const Case cases[] = {
      {"3 bytes", "abc", IoErrorKind::UnexpectedEof, "failed to fill whole buffer"},
      {"cut in a name", one.substr(0, 7), IoErrorKind::UnexpectedEof,
       "failed to fill whole buffer"},
      {"cut in a length", one.substr(0, 16), IoErrorKind::UnexpectedEof,
       "failed to fill whole buffer"},
      {"too many", too_many, IoErrorKind::InvalidData,
       "packed column store declares too many columns"},
      {"bad name", bad_name, IoErrorKind::InvalidData,
       "invalid column name: invalid utf-8 sequence of 1 bytes from index 0"},
      {"overflow", overflow, IoErrorKind::InvalidData, "packed column offset overflow"},
      {"truncated data", one.substr(0, one.size() - 1), IoErrorKind::InvalidData,
       "packed column 'age' is truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto names = read_column_directory_names(byte_span(c.payload));
    ASSERT_FALSE(names);
    EXPECT_EQ(names.error().kind, c.kind);
    EXPECT_EQ(names.error().message, c.expected);
  }
}

constexpr const char* kTypes[] = {"Person", "City", "Company"};

// Four nodes of each type in turn, each type with a column section of its own ("rank" is 100
// times the type's number plus the node's), so the sections decompress side by side.
fixtures::ContainerDescription three_typed_graph() {
  fixtures::ContainerDescription g;
  for (std::int64_t t = 0; t < 3; ++t) {
    std::vector<std::optional<std::int64_t>> ids, ranks;
    std::vector<std::optional<std::string>> titles;
    for (std::int64_t i = 0; i < 4; ++i) {
      g.nodes.push_back(
          fixtures::ContainerNode{Value::int64(10 * t + i), Value::string("x"), kTypes[t], {}});
      ids.push_back(10 * t + i);
      ranks.push_back(100 * t + i);
      titles.push_back(std::string(kTypes[t]) + std::to_string(i));
    }
    g.column_sections.push_back(
        {kTypes[t],
         {PackedRecord{"__id__", "int64", fixtures::packed_int64(ids)},
          PackedRecord{"__title__", "string", fixtures::packed_string(titles)},
          PackedRecord{"rank", "int64", fixtures::packed_int64(ranks)}},
         {{"rank", "int64"}},
         {}});
  }
  return g;
}

std::string show(const Value& v) { return format_value(v, "%Y-%m-%d"); }

Result<std::shared_ptr<DirGraph>, IoError> load(const std::string& file) {
  return open_graph_bytes(byte_span(file), {});
}

TEST(LoadPortableColumnSections, EachSectionServesTheRowsOfItsType) {
  auto loaded = load(fixtures::write_container(three_typed_graph()));
  ASSERT_TRUE(loaded) << loaded.error().message;
  const DirGraph& g = **loaded;
  for (std::uint32_t n = 0; n < 12; ++n) {
    SCOPED_TRACE(n);
    const std::int64_t t = n / 4, i = n % 4;
    const auto rank = backend_node_property_value(g.backend, n, InternedKey::of("rank"));
    ASSERT_TRUE(rank.has_value());
    EXPECT_EQ(show(*rank), show(Value::int64(100 * t + i)));
    const auto title = backend_node_title_value(g.backend, n);
    ASSERT_TRUE(title.has_value());
    EXPECT_EQ(show(*title), show(Value::string(std::string(kTypes[t]) + std::to_string(i))));
  }
}

TEST(LoadPortableColumnSections, TheFirstFailureInListOrderIsReported) {
  struct Case {
    const char* name;
    std::size_t bad_name_section;   // its store names a column with a byte that is not UTF-8
    std::size_t bad_count_section;  // declares a row more than its type has
    std::string expected;
  };
  const Case cases[] = {
      {"a bad store before a bad row count", 1, 2,
       "invalid column name: invalid utf-8 sequence of 1 bytes from index 0"},
      {"a bad row count before a bad store", 2, 1,
       "column section 1 for 'City' declares 5 rows; topology has 4"},
      {"a bad store first of all", 0, 2,
       "invalid column name: invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::ContainerDescription g = three_typed_graph();
    g.column_sections[c.bad_name_section].records.push_back(
        PackedRecord{"\xff", "int64", fixtures::packed_int64({1, 2, 3, 4})});
    g.column_sections[c.bad_count_section].row_count = 5;
    auto loaded = load(fixtures::write_container(g));
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(loaded.error().message, c.expected);
  }
}

// A section whose column holds a row fewer than its type fails when its store loads, which the
// sections load side by side for; a later section's bad row count is found while the sections are
// cut. The first failure in list order is still the one reported.
TEST(LoadPortableColumnSections, AStoreThatFailsToLoadIsReportedInListOrder) {
  struct Case {
    const char* name;
    std::size_t short_section;  // its "rank" column is a row short
    std::optional<std::size_t> bad_count_section;
    std::string expected;
  };
  const std::string short_column = "column 'rank' (int64): blob too small (27 < 36)";
  const Case cases[] = {
      {"a short column before a bad row count", 1, 2, short_column},
      {"a bad row count before a short column", 2, 1,
       "column section 1 for 'City' declares 5 rows; topology has 4"},
      {"a short column alone, last", 2, std::nullopt, short_column},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::ContainerDescription g = three_typed_graph();
    g.column_sections[c.short_section].records[2] =
        PackedRecord{"rank", "int64", fixtures::packed_int64({1, 2, 3})};
    if (c.bad_count_section) g.column_sections[*c.bad_count_section].row_count = 5;
    auto loaded = load(fixtures::write_container(g));
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(loaded.error().message, c.expected);
  }
}

// Three types of very different sizes, each column large enough to be spilled under the load's
// spill directory, so the stores load side by side for a while: every node reads its own row.
TEST(LoadPortableColumnSections, LargeSectionsLoadedSideBySideServeTheirRows) {
  constexpr std::int64_t kCounts[] = {40'000, 9'000, 35'000};
  fixtures::ContainerDescription g;
  for (std::int64_t t = 0; t < 3; ++t) {
    std::vector<std::optional<std::int64_t>> ids, ranks;
    std::vector<std::optional<std::string>> titles, notes;
    for (std::int64_t i = 0; i < kCounts[t]; ++i) {
      g.nodes.push_back(
          fixtures::ContainerNode{Value::int64(i), Value::string("x"), kTypes[t], {}});
      ids.push_back(i);
      ranks.push_back(1'000'000 * t + i);
      titles.push_back(std::string(kTypes[t]) + std::to_string(i));
      notes.push_back(i % 5 == 0 ? std::nullopt
                                 : std::optional<std::string>(std::to_string(i * 7) + "-note"));
    }
    g.column_sections.push_back(
        {kTypes[t],
         {PackedRecord{"__id__", "int64", fixtures::packed_int64(ids)},
          PackedRecord{"__title__", "string", fixtures::packed_string(titles)},
          PackedRecord{"rank", "int64", fixtures::packed_int64(ranks)},
          PackedRecord{"note", "string", fixtures::packed_string(notes)}},
         {{"rank", "int64"}, {"note", "string"}},
         {}});
  }
  auto loaded = load(fixtures::write_container(g));
  ASSERT_TRUE(loaded) << loaded.error().message;
  const DirGraph& graph = **loaded;
  std::uint32_t node = 0;
  for (std::int64_t t = 0; t < 3; ++t) {
    for (std::int64_t i = 0; i < kCounts[t]; ++i, ++node) {
      const auto rank = backend_node_property_value(graph.backend, node, InternedKey::of("rank"));
      const auto note = backend_node_property_value(graph.backend, node, InternedKey::of("note"));
      const auto title = backend_node_title_value(graph.backend, node);
      ASSERT_TRUE(rank && title) << node;
      ASSERT_EQ(show(*rank), show(Value::int64(1'000'000 * t + i))) << node;
      // A null cell reads as no property.
      ASSERT_EQ(note ? show(*note) : "(none)",
                i % 5 == 0 ? "(none)" : show(Value::string(std::to_string(i * 7) + "-note")))
          << node;
      ASSERT_EQ(show(*title), show(Value::string(std::string(kTypes[t]) + std::to_string(i))))
          << node;
    }
  }
}

// A type without nodes may still have a section: an empty store, loaded beside the full ones,
// whose declared column is part of the type's schema.
TEST(LoadPortableColumnSections, AnEmptySectionLoadsBesideFullOnes) {
  fixtures::ContainerDescription g = three_typed_graph();
  g.column_sections.insert(g.column_sections.begin() + 1,
                           {"Ghost",
                            {PackedRecord{"weight", "float64", fixtures::packed_float64({})}},
                            {{"weight", "float64"}},
                            {}});
  auto loaded = load(fixtures::write_container(g));
  ASSERT_TRUE(loaded) << loaded.error().message;
  const DirGraph& graph = **loaded;
  const auto ghost = graph.type_schemas->find("Ghost");
  ASSERT_NE(ghost, graph.type_schemas->end());
  EXPECT_TRUE(ghost->second->slot_of(InternedKey::of("weight")).has_value());
  for (std::uint32_t n = 0; n < 12; ++n) {
    const auto rank = backend_node_property_value(graph.backend, n, InternedKey::of("rank"));
    ASSERT_TRUE(rank.has_value());
    EXPECT_EQ(show(*rank), show(Value::int64(100 * (n / 4) + n % 4))) << n;
  }
}

// A section whose store lists no column at all (a frame of zeros decodes to such a head) cannot
// hold the rows its type has: the file is refused, by path and from bytes alike, instead of
// opening with every node of the type stripped of its id, title and properties.
TEST(LoadPortableColumnSections, AStoreWithoutColumnsForATypeWithRowsIsRefused) {
  struct Case {
    const char* name;
    std::size_t empty_section;
    std::string expected;
  };
  const Case cases[] = {
      {"the first section", 0, "column section 0 for 'Person' declares no columns for its 4 rows"},
      {"a middle section", 1, "column section 1 for 'City' declares no columns for its 4 rows"},
      {"the last section", 2, "column section 2 for 'Company' declares no columns for its 4 rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::ContainerDescription g = three_typed_graph();
    g.column_sections[c.empty_section].records.clear();
    g.column_sections[c.empty_section].columns.clear();
    const std::string file = fixtures::write_container(g);
    const fixtures::FixtureDir dir;
    const std::string path = dir.write("damaged.trn", file).string();
    const auto by_path = open_graph_path(path, {});
    const auto by_bytes = load(file);
    for (const auto* opened : {&by_path, &by_bytes}) {
      ASSERT_FALSE(*opened);
      EXPECT_EQ(opened->error().kind, IoErrorKind::InvalidData);
      EXPECT_EQ(opened->error().message, c.expected);
    }
  }
}

// A type without rows may keep a store without columns.
TEST(LoadPortableColumnSections, AStoreWithoutColumnsLoadsForATypeWithoutRows) {
  fixtures::ContainerDescription g = three_typed_graph();
  g.column_sections.push_back({"Ghost", {}, {}, {}});
  auto loaded = load(fixtures::write_container(g));
  ASSERT_TRUE(loaded) << loaded.error().message;
}

}  // namespace
}  // namespace column_sections_tests
}  // namespace tarnel::engine
