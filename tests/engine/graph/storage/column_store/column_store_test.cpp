/*
 * Exercises ColumnStore, a table of typed columns that may lie over a read-only mapped base or
 * carry overflow rows. A read tries the store's own cells first and falls back to the base, so the
 * tests follow what happens when cells are written, nulled, cleared or widened to another kind.
 * They also cover sharing: copies and schemas are shared until a write makes a private version.
 * The helpers build either a plain integer store or a mapped base of two rows, and cell readers
 * are compared with direct reads of the same store.
 */
#include "engine/graph/storage/column_store/column_store.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "engine/datatypes/value_compare.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/column_files.h"

namespace tarnel::engine {
namespace column_store_tests {
namespace {

const InternedKey kA = InternedKey::of("a");
const InternedKey kB = InternedKey::of("b");
const InternedKey kBase = InternedKey::of("base");

// A store of `rows` rows with one Int64 column "a" holding 10, 20, ...
ColumnStore int_store(std::uint32_t rows) {
  auto schema = std::make_shared<TypeSchema>();
  (void)schema->keyset_insert_u64(kA);
  // The interner has to know the names behind the schema's keys, since column_store_new fails when
  // it cannot resolve them.
  StringInterner interner;
  (void)interner.intern("a");
  auto store = column_store_new(schema, {{"a", "int64"}}, interner);
  EXPECT_TRUE(store.has_value());
  store->row_count = rows;
  // The row count is set by hand, so the column is first filled with nulls to the same length. The
  // second loop then replaces those cells: row 0 gets 10, row 1 gets 20.
  for (std::uint32_t r = 0; r < rows; ++r) typed_column_push_null(*store->columns[0]);
  for (std::uint32_t r = 0; r < rows; ++r) {
    EXPECT_TRUE(column_store_set_cell(*store, r, 0, Value::int64(10 * (r + 1))));
  }
  return std::move(*store);
}

// Gives nullopt both for an absent value and for one that is not Int64, so comparing its result
// with a number checks the kind as well.
std::optional<std::int64_t> int_at(const ColumnStore& s, std::uint32_t row, InternedKey k) {
  auto v = column_store_get(s, row, k);
  if (v.kind == ValueLookup::Kind::Absent || v.get()->kind() != ValueKind::Int64) {
    return std::nullopt;
  }
  return v.get()->as_int64();
}

// A mapped base of 2 rows: column "base" (Int64 7, 8) and titles "t0", "t1".
struct MappedBase {
  // Members are destroyed in reverse order, so this struct lets go of its mapped store before the
  // directory that holds the file.
  fixtures::FixtureDir dir;
  MappedColumnStoreHandle base;
  MappedBase() {
    fixtures::ColumnsFileWriter w;
    const auto data = w.add(fixtures::u64_array({7, 8}));
    // The explicit length is needed because a string built from the bare literal would end at the
    // first zero byte and be empty.
    const auto nulls = w.add(std::string("\0\0", 2));
    const auto titles = w.add_strings({"t0", "t1"});
    const auto path = dir.write("columns.bin", w.bytes());
    auto file = std::make_shared<const MmapBytes>(
        std::move(*MmapBytes::map_file(path.string(), w.bytes().size())));
    auto m = std::make_shared<MappedColumnStore>();
    m->file = file;
    // A fixed column is described by its data region, its null flags and a type code, and code 0
    // reads as Int64. The map entry below refers to it by its position in this list.
    m->fixed_columns.push_back({{data.offset, data.length}, {nulls.offset, nulls.length}, 0});
    m->column_map[kBase.value()] = {ColRef::Kind::Fixed, 0};
    m->title = {{titles.data.offset, titles.data.length},
                {titles.offsets.offset, titles.offsets.length},
                {titles.nulls.offset, titles.nulls.length}};
    m->row_count = 2;
    base = m;
  }
};

TEST(ColumnStore, NewStoreHasTypedColumnsPerSlot) {
  auto schema = std::make_shared<TypeSchema>();
  (void)schema->keyset_insert_u64(kA);
  (void)schema->keyset_insert_u64(kB);
  StringInterner interner;
  (void)interner.intern("a");
  (void)interner.intern("b");
  // The schema has two keys but only "a" is given a type, so the column for "b" falls back to
  // Mixed.
  auto store = column_store_new(schema, {{"a", "string"}}, interner);
  ASSERT_TRUE(store.has_value());
  EXPECT_EQ(store->columns.size(), 2u);
  EXPECT_EQ(store->columns[0]->kind(), ColumnKind::String);
  EXPECT_EQ(store->columns[1]->kind(), ColumnKind::Mixed);
  EXPECT_TRUE(store->dirty);
  EXPECT_EQ(store->row_count, 0u);

  // The schema is unchanged here; its keys just have no names in this interner, which makes
  // creation fail.
  StringInterner empty;
  EXPECT_FALSE(column_store_new(schema, {}, empty).has_value());
}

TEST(ColumnStore, ClearedRowsReadEmpty) {
  ColumnStore s = int_store(2);
  // The list is indexed by row, and a nonzero entry hides that whole row. It covers row 0 only,
  // and rows beyond its end count as not cleared.
  s.cleared = {1};
  EXPECT_EQ(column_store_get(s, 0, kA).kind, ValueLookup::Kind::Absent);
  EXPECT_EQ(column_store_get_str(s, 0, kA).kind, StrLookup::Kind::Absent);
  EXPECT_TRUE(column_store_row_keys(s, 0).empty());
  // The vector starts with an entry to show that column_store_row_pairs replaces its contents
  // instead of appending to them.
  std::vector<OverflowPair> pairs{{kB, Value::int64(1)}};
  column_store_row_pairs(s, 0, pairs);
  EXPECT_TRUE(pairs.empty());
  EXPECT_EQ(int_at(s, 1, kA), 20);  // cleared is shorter than the store
}

TEST(ColumnStore, SetPropertyAddsTypedColumns) {
  ColumnStore s = int_store(3);
  // This second owner of the schema must not see the new column. It still has one key after the
  // store has gained its second.
  auto shared_schema = s.schema;
  EXPECT_TRUE(column_store_set_property(s, 1, kB, Value::boolean(true), std::nullopt));
  EXPECT_NE(s.schema.get(), shared_schema.get());  // adding a column privatises the schema
  EXPECT_EQ(shared_schema->size(), 1u);
  ASSERT_EQ(s.columns.size(), 2u);
  EXPECT_EQ(s.columns[1]->kind(), ColumnKind::Bool);
  // A new column is created at full length, with nulls in the rows that were not written, so row 0
  // reads as absent.
  EXPECT_EQ(s.columns[1]->row_count(), 3u);
  EXPECT_EQ(column_store_get(s, 0, kB).kind, ValueLookup::Kind::Absent);
  EXPECT_TRUE(column_store_get(s, 1, kB).get()->as_boolean());

  const InternedKey kN = InternedKey::of("n");
  // A null gives no kind to infer and no type name is passed, so the new column is Mixed and the
  // cell stays absent.
  EXPECT_TRUE(column_store_set_property(s, 0, kN, Value::null(), std::nullopt));
  EXPECT_EQ(s.columns[2]->kind(), ColumnKind::Mixed);
  EXPECT_EQ(column_store_get(s, 0, kN).kind, ValueLookup::Kind::Absent);

  const InternedKey kH = InternedKey::of("h");
  // A type name passed by the caller wins over the kind of the value: the integer 3 is stored as
  // 3.0.
  EXPECT_TRUE(column_store_set_property(s, 0, kH, Value::int64(3), "Float64"));
  EXPECT_EQ(s.columns[3]->kind(), ColumnKind::Float64);
  EXPECT_EQ(column_store_get(s, 0, kH).get()->as_float64(), 3.0);

  // With three rows the last valid row is 2, and with four columns the last valid slot is 3. Both
  // writes are refused rather than growing the store.
  EXPECT_FALSE(column_store_set_property(s, 3, kA, Value::int64(1), std::nullopt));
  EXPECT_FALSE(column_store_set_cell(s, 0, 9, Value::int64(1)));
}

TEST(ColumnStore, WrongKindWidensColumnToMixed) {
  ColumnStore s = int_store(3);
  // A string does not fit an Int64 column, so the whole column is rebuilt as Mixed. The integers
  // in the other rows survive with their kind, which is why int_at still finds 10 and 30.
  EXPECT_TRUE(column_store_set_property(s, 1, kA, Value::string("x"), std::nullopt));
  EXPECT_EQ(s.columns[0]->kind(), ColumnKind::Mixed);
  EXPECT_EQ(column_store_get(s, 1, kA).kind, ValueLookup::Kind::Borrowed);
  EXPECT_EQ(column_store_get(s, 1, kA).get()->as_string(), "x");
  EXPECT_EQ(int_at(s, 0, kA), 10);
  EXPECT_EQ(int_at(s, 2, kA), 30);
  EXPECT_EQ(column_store_get_str(s, 1, kA).text(), "x");
  // NotString means that a value exists but is not text, which differs from Absent, where there is
  // no value.
  EXPECT_EQ(column_store_get_str(s, 0, kA).kind, StrLookup::Kind::NotString);
}

TEST(ColumnStore, CopiesShareColumnsUntilWritten) {
  ColumnStore s = int_store(2);
  ColumnStore c1 = column_store_copy(s);
  ColumnStore c2 = column_store_copy(s);
  // Each copy gets a store number of its own, even when two copies come from the same source.
  EXPECT_NE(c1.store_number, s.store_number);
  EXPECT_NE(c1.store_number, c2.store_number);
  EXPECT_EQ(c1.columns[0].get(), s.columns[0].get());
  EXPECT_TRUE(c1.pending.empty());
  // Copying shares the column pointers, so the first write must replace the column in c1 with a
  // private one. Without that step the 99 would also appear in s and c2.
  EXPECT_TRUE(column_store_set_cell(c1, 0, 0, Value::int64(99)));
  EXPECT_NE(c1.columns[0].get(), s.columns[0].get());
  EXPECT_EQ(int_at(c1, 0, kA), 99);
  EXPECT_EQ(int_at(s, 0, kA), 10);
  EXPECT_EQ(int_at(c2, 0, kA), 10);
}

TEST(ColumnStore, NullCellsHideTheMappedBase) {
  MappedBase mb;
  ColumnStore s = column_store_over_mapped(mb.base);
  EXPECT_EQ(s.row_count, 2u);
  EXPECT_EQ(int_at(s, 0, kBase), 7);
  // The key has no column here (its slot is beyond the columns): the base answers.
  (void)make_schema_private(s.schema).keyset_insert_u64(kBase);
  EXPECT_EQ(int_at(s, 1, kBase), 8);
  // Starting again from an empty schema makes the next write add "base" as a new column, instead
  // of finding a key whose slot has no column.
  s.schema = std::make_shared<TypeSchema>();

  // Storing a null is not enough here, because a null cell normally falls through to the base and
  // would bring back 7. The cell is therefore also recorded in null_cells, which every kind of
  // read has to respect.
  EXPECT_TRUE(column_store_set_property(s, 0, kBase, Value::null(), std::nullopt));
  ASSERT_TRUE(s.null_cells);
  EXPECT_EQ(column_store_get(s, 0, kBase).kind, ValueLookup::Kind::Absent);
  EXPECT_EQ(column_store_get_str(s, 0, kBase).kind, StrLookup::Kind::Absent);
  EXPECT_TRUE(column_store_row_keys(s, 0).empty());
  std::vector<OverflowPair> pairs;
  column_store_row_pairs(s, 0, pairs);
  EXPECT_TRUE(pairs.empty());
  EXPECT_EQ(int_at(s, 1, kBase), 8);
  // The new column also has a null in row 1, but that one is not recorded as hiding the base. The
  // key is still listed, and just once.
  EXPECT_EQ(column_store_row_keys(s, 1), std::vector<InternedKey>{kBase});

  EXPECT_TRUE(column_store_set_property(s, 0, kBase, Value::int64(5), std::nullopt));
  EXPECT_FALSE(s.null_cells);  // the last null cell released the set
  EXPECT_EQ(int_at(s, 0, kBase), 5);
}

// Every read through a cell reader, made after the store's last change, as the store reads it.
void expect_readers_agree(const ColumnStore& s) {
  // The keys cover a base integer, a key that none of the tested stores holds, and a text column,
  // so that each reader also meets stores without its key.
  for (const InternedKey key : {kBase, kA, InternedKey::of("text")}) {
    const ColumnCellReader reader = column_cell_reader(s, key);
    // The stores passed in have two rows, so row 2 checks that both ways of reading agree past the
    // end.
    for (std::uint32_t row = 0; row < 3; ++row) {
      SCOPED_TRACE(std::to_string(key.value()) + " / row " + std::to_string(row));
      const ValueLookup direct = column_store_get(s, row, key);
      const ValueLookup read = column_cell_get(reader, row);
      // Only absence is compared, not whether a value is borrowed or owned. A failure here returns
      // from this helper but does not stop the calling test.
      ASSERT_EQ(read.kind == ValueLookup::Kind::Absent, direct.kind == ValueLookup::Kind::Absent);
      if (direct.get() != nullptr) {
        EXPECT_TRUE(value_eq(*read.get(), *direct.get()));
      }
      const StrLookup direct_text = column_store_get_str(s, row, key);
      const StrLookup text = column_cell_get_str(reader, row);
      EXPECT_EQ(text.kind == StrLookup::Kind::Absent, direct_text.kind == StrLookup::Kind::Absent);
      EXPECT_EQ(text.kind == StrLookup::Kind::NotString,
                direct_text.kind == StrLookup::Kind::NotString);
      EXPECT_EQ(text.text(), direct_text.text());
    }
  }
}

TEST(ColumnStore, CellReadersReadAsTheStore) {
  MappedBase mb;
  // A text column besides the base's integers.
  fixtures::ColumnsFileWriter w;
  const auto texts = w.add_strings({"x", "y"});
  // The first file is still mapped by mb.base, so the text column goes into a file with another
  // name.
  const auto path = mb.dir.write("texts.bin", w.bytes());
  auto m = std::make_shared<MappedColumnStore>(*mb.base);
  m->file = std::make_shared<const MmapBytes>(
      std::move(*MmapBytes::map_file(path.string(), w.bytes().size())));
  // The copied column entries hold offsets into the first file and would point at unrelated bytes
  // in the new one, so they are dropped before the text column is added.
  m->fixed_columns.clear();
  m->column_map.clear();
  m->string_columns.push_back({{texts.data.offset, texts.data.length},
                               {texts.offsets.offset, texts.offsets.length},
                               {texts.nulls.offset, texts.nulls.length}});
  m->column_map[InternedKey::of("text").value()] = {ColRef::Kind::Str, 0};
  ColumnStore text_store = column_store_over_mapped(m);
  ASSERT_EQ(column_cell_get_str(column_cell_reader(text_store, InternedKey::of("text")), 1).text(),
            "y");
  expect_readers_agree(text_store);

  ColumnStore s = column_store_over_mapped(mb.base);
  // While the store has no column of its own for the key, the reader is bound to the base column.
  // Once a cell is written this shortcut is gone, because each row may then come from either
  // place.
  ASSERT_TRUE(column_cell_reader(s, kBase).base_column.has_value());
  expect_readers_agree(s);
  // A cell written over the base, a Null hiding it, and a cleared row.
  EXPECT_TRUE(column_store_set_property(s, 1, kBase, Value::int64(5), std::nullopt));
  EXPECT_FALSE(column_cell_reader(s, kBase).base_column.has_value());
  expect_readers_agree(s);
  EXPECT_TRUE(column_store_set_property(s, 0, kBase, Value::null(), std::nullopt));
  expect_readers_agree(s);
  ColumnStore cleared = column_store_over_mapped(mb.base);
  // Row 0 is hidden although the base holds 7 for it, while row 1 still reads 8 from the base.
  cleared.cleared = {1, 0};
  EXPECT_EQ(column_cell_get(column_cell_reader(cleared, kBase), 0).kind, ValueLookup::Kind::Absent);
  expect_readers_agree(cleared);
}

TEST(ColumnStore, NullWithoutBaseRecordsNothing) {
  ColumnStore s = int_store(2);
  // No mapped base lies beneath this store, so a null cell already reads as absent and nothing has
  // to be recorded to hide an older value.
  EXPECT_TRUE(column_store_set_cell(s, 0, 0, Value::null()));
  EXPECT_FALSE(s.null_cells);
  EXPECT_EQ(column_store_get(s, 0, kA).kind, ValueLookup::Kind::Absent);
}

TEST(ColumnStore, OverflowBase) {
  ColumnStore s = int_store(2);
  // The first entry reads back as a stored Null and the second as the integer 4.
  const std::string row0 =
      fixtures::OverflowRowWriter().raw_entry(kB.value(), 0, "").int64(kBase.value(), 4).bytes();
  s.overflow_data =
      std::make_shared<const MmapBytes>(std::vector<std::uint8_t>(row0.begin(), row0.end()));
  // Row r spans the bytes from off[r] to off[r + 1], so two rows need three offsets. The last two
  // are equal, which leaves row 1 without entries.
  std::vector<std::uint64_t> off{0, row0.size(), row0.size()};
  s.overflow_offsets = std::make_shared<const MmapOrVec<std::uint64_t>>(off);

  // Unlike a null cell in a column, a Null stored in an overflow row counts as a value: it is
  // found, it is listed among the row's keys, and a text lookup answers NotString.
  auto nul = column_store_get(s, 0, kB);
  ASSERT_EQ(nul.kind, ValueLookup::Kind::Owned);
  EXPECT_TRUE(nul.get()->is_null());
  EXPECT_EQ(column_store_get_str(s, 0, kB).kind, StrLookup::Kind::NotString);
  EXPECT_EQ(int_at(s, 0, kBase), 4);
  EXPECT_EQ(column_store_get(s, 1, kBase).kind, ValueLookup::Kind::Absent);
  // The three keys are the column "a" and the two overflow entries, including the one that holds
  // Null.
  EXPECT_EQ(column_store_row_key_count(s, 0), 3u);
  std::vector<OverflowPair> pairs;
  column_store_row_pairs(s, 0, pairs);
  EXPECT_EQ(pairs.size(), 3u);
}

TEST(ColumnStore, Titles) {
  // This store has neither a title column nor a mapped base with titles, so there is nowhere to
  // put a title and the call is refused.
  ColumnStore plain = int_store(1);
  EXPECT_FALSE(column_store_set_title(plain, 0, Value::string("x")));

  MappedBase mb;
  ColumnStore s = column_store_over_mapped(mb.base);
  // Cleared by hand so that the check below proves the title write itself marks the store as
  // changed.
  s.dirty = false;
  EXPECT_TRUE(column_store_set_title(s, 1, Value::string("new")));
  EXPECT_TRUE(s.dirty);
  ASSERT_TRUE(s.title_column);
  EXPECT_EQ(s.title_column->kind(), ColumnKind::Mixed);
  // The first title write copies the base's titles into a Mixed column owned by the store. Row 0
  // must keep "t0" even though only row 1 was set.
  EXPECT_EQ(typed_column_get(*s.title_column, 0)->as_string(), "t0");
  EXPECT_EQ(typed_column_get(*s.title_column, 1)->as_string(), "new");
  EXPECT_FALSE(column_store_set_title(s, 2, Value::string("x")));

  // A typed title column that refuses a kind turns mixed.
  ColumnStore t = int_store(2);
  t.title_column = std::make_shared<TypedColumn>(typed_column_for_type_name("string"));
  typed_column_push_null(*t.title_column);
  typed_column_push_null(*t.title_column);
  // This extra reference shows that widening puts a new column in place and leaves the old one,
  // which others may share, as a String column.
  auto before = t.title_column;
  EXPECT_TRUE(column_store_set_title(t, 0, Value::int64(3)));
  EXPECT_NE(t.title_column.get(), before.get());
  EXPECT_EQ(typed_column_get(*t.title_column, 0)->as_int64(), 3);
  EXPECT_EQ(before->kind(), ColumnKind::String);
}

TEST(ColumnStore, ShortColumnsArePaddedSoWritesAreKept) {
  ColumnStore s = int_store(2);
  s.row_count = 4;  // a loaded column may be shorter than its store
  column_store_pad_columns(s);
  EXPECT_EQ(s.columns[0]->row_count(), 4u);
  EXPECT_TRUE(column_store_set_cell(s, 3, 0, Value::int64(40)));
  EXPECT_EQ(int_at(s, 3, kA), 40);

  // Even unpadded, a reported success keeps the value.
  ColumnStore u = int_store(1);
  u.row_count = 3;
  // The column has one row while the store claims three, so the write has to lengthen the column
  // up to row 2. Reporting success without doing so would lose the value.
  EXPECT_TRUE(column_store_set_cell(u, 2, 0, Value::int64(5)));
  EXPECT_EQ(int_at(u, 2, kA), 5);
  EXPECT_EQ(int_at(u, 0, kA), 10);
}

}  // namespace
}  // namespace column_store_tests
}  // namespace tarnel::engine
