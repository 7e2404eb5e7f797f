/*
 * Checks how one row of a column store is captured before a change and how that image turns into
 * journal events. The tests share a two-row store, capture a row by one key or by a list of keys,
 * and compare the cells as text. An image carries its cells plus a schema part that is present
 * when a requested key has no column. The journalling tests then move the image into an event
 * vector and read it back by index, so the order of appended events is itself under test.
 */
#include "engine/graph/storage/journal/column_before_images.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/storage/node_test_graph.h"

namespace tarnel::engine {
namespace column_before_images_tests {
namespace {

using node_test::Column;
using node_test::typed_store;

constexpr InternedKey kName = InternedKey::of("name");
constexpr InternedKey kAge = InternedKey::of("age");
constexpr InternedKey kCity = InternedKey::of("city");
constexpr std::uint64_t kType = 77;

// Rows: 0 = {name: "ann", age: 31}, 1 = {name: "bob"}.
ColumnStoreHandle people() {
  // Row 1 has an `age` column but no value in it, while `city` has no column at all. The tests
  // need both cases: the two print as "-", but a missing column also brings a schema part.
  return typed_store(2, {Column{"name", "string", {Value::string("ann"), Value::string("bob")}},
                         Column{"age", "int64", {Value::int64(31), Value::null()}}});
}

// "key=value" per cell, "key=-" for an absent value.
std::vector<std::string> cells_of(const RowBeforeImage& image) {
  std::vector<std::string> out;
  for (const auto& [key, value] : image.cells) {
    // A key that is neither `name` nor `age` prints as "city", so a test that uses a fourth key
    // needs a branch here.
    std::string name = key == kName.value() ? "name" : key == kAge.value() ? "age" : "city";
    std::string text = !value                              ? "-"
                       : value->kind() == ValueKind::Int64 ? std::to_string(value->as_int64())
                                                           : std::string(value->as_string());
    out.push_back(name + "=" + text);
  }
  return out;
}

TEST(ColumnBeforeImages, CapturesTheRowThenEveryListedKey) {
  const auto store = people();
  struct Case {
    std::string name;
    std::uint32_t row;
    std::vector<InternedKey> keys;
    std::vector<std::string> cells;
    bool schema;
  };
  // In the first case the row's held values come first (name, age), then one cell per listed key
  // in list order, so `age` appears twice. Row 1 holds no age, so its row part is just `name=bob`,
  // and "age=-" comes from the list. Row 9 has no row part, yet its listed key still gives an
  // absent cell.
  const std::vector<Case> cases = {
      {"two properties, two listed keys",
       0,
       {kAge, kCity},
       {"name=ann", "age=31", "age=31", "city=-"},
       true},
      {"listed keys all have columns", 1, {kName, kAge}, {"name=bob", "name=bob", "age=-"}, false},
      {"row past the store", 9, {kName}, {"name=-"}, false},
      {"no keys", 1, {}, {"name=bob"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = capture_row_before_image(*store, c.row, c.keys);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(cells_of(*image), c.cells);
    EXPECT_EQ(image->schema.has_value(), c.schema);
  }
}

// With a single key there is no row part: row 0 also holds a name, but asking for `age` gives one
// cell.
TEST(ColumnBeforeImages, OneKeyGivesOneCellAndASchemaPartWhenItHasNoColumn) {
  const auto store = people();
  struct Case {
    std::string name;
    std::uint32_t row;
    InternedKey key;
    std::vector<std::string> cells;
    bool schema;
  };
  const std::vector<Case> cases = {
      {"held value", 0, kAge, {"age=31"}, false},
      {"column without a value", 1, kAge, {"age=-"}, false},
      {"no column", 0, kCity, {"city=-"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = capture_row_before_image(*store, c.row, c.key);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(cells_of(*image), c.cells);
    // This has to be an ASSERT, because the block below dereferences the schema part.
    ASSERT_EQ(image->schema.has_value(), c.schema);
    if (c.schema) {
      // The key set is shared, not copied.
      EXPECT_EQ(image->schema->key_set, store->schema);
      EXPECT_EQ(image->schema->column_count, 2u);
    }
  }
}

TEST(ColumnBeforeImages, JournalsTheSchemaFirstThenEachCellInOrder) {
  const auto store = people();
  const std::vector<InternedKey> keys = {kCity};
  auto image = capture_row_before_image(*store, 0, keys);
  ASSERT_TRUE(image.has_value());
  ChangeJournal journal;
  // The image is moved from here on, so later checks read the journal instead of it.
  ASSERT_TRUE(journal_row_before_image(std::move(*image), journal.events, kType, 0).has_value());
  std::vector<std::uint32_t> kinds;
  for (const auto& e : journal.events)
    kinds.push_back(static_cast<std::uint32_t>(journal_event_kind(e)));
  // Kind 12 is the schema event and 11 a cell event. The three cells are name and age from the
  // row, then the listed `city`.
  EXPECT_EQ(kinds, (std::vector<std::uint32_t>{12, 11, 11, 11}));
  const auto& schema = std::get<SchemaBeforeImageEvent>(journal.events[0]);
  EXPECT_EQ(schema.node_type, InternedKey(kType));
  EXPECT_EQ(schema.key_set, store->schema);
  EXPECT_EQ(schema.column_count, 2u);
  const auto& first = std::get<CellBeforeImageEvent>(journal.events[1]);
  EXPECT_EQ(first.row, 0u);
  EXPECT_EQ(first.node_type, InternedKey(kType));
  EXPECT_EQ(first.property_key, kName.value());
  EXPECT_EQ(first.value->as_string(), "ann");
  const auto& last = std::get<CellBeforeImageEvent>(journal.events[3]);
  EXPECT_EQ(last.property_key, kCity.value());
  EXPECT_FALSE(last.value.has_value());
}

TEST(ColumnBeforeImages, AnImageWithoutSchemaAppendsOnlyCells) {
  const auto store = people();
  auto image = capture_row_before_image(*store, 1, kName);
  ASSERT_TRUE(image.has_value());
  std::vector<JournalEvent> events;
  // An event already in the vector shows that journalling appends after existing entries and does
  // not clear them.
  events.emplace_back(EdgeAddedEvent{4});
  ASSERT_TRUE(journal_row_before_image(std::move(*image), events, kType, 1).has_value());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(journal_event_kind(events[1]), JournalEventKind::CellBeforeImage);
  EXPECT_EQ(std::get<CellBeforeImageEvent>(events[1]).value->as_string(), "bob");
}

}  // namespace
}  // namespace column_before_images_tests
}  // namespace tarnel::engine
