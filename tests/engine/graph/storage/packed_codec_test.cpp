/*
 * Decodes hand-built packed blobs and checks both the cells that come out and the exact text of
 * each refusal. Store-level tests load a whole blob through Loaded, which keeps the schema, type
 * map and interner the loader is given, and then read cells back by interned key. Column-level
 * tests skip the blob table and call decode_packed_column directly under the column name "c",
 * which is why that name turns up in their messages. The row count is passed beside the bytes, so
 * a size error is a disagreement between the two.
 */
#include "engine/graph/storage/packed_codec.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/compact_writer.h"

namespace tarnel::engine {
namespace packed_codec_tests {
namespace {

using fixtures::PackedRecord;

// The span borrows the string's bytes without copying them. A temporary passed here lives until
// the end of the full expression, which covers the decode call it is nested in but nothing after
// it.
std::span<const std::uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A new instance starts with an empty schema, no declared types and a fresh interner, so a case
// built on its own instance cannot see names from an earlier one.
struct Loaded {
  TypeSchemaHandle schema = std::make_shared<TypeSchema>();
  StringInterner interner;
  std::unordered_map<std::string, std::string> types;
  Result<ColumnStore, IoError> load(const std::string& blob, std::uint32_t rows,
                                    const SpillDir& dir = std::nullopt) {
    return load_packed_column_store(schema, types, interner, span_of(blob), rows, dir);
  }
};

// A success becomes the text "<ok>", so a blob that loads unexpectedly shows up as a readable text
// mismatch instead of an access to an error that is not there.
std::string error_of(const Result<ColumnStore, IoError>& r) {
  if (r.has_value()) return "<ok>";
  EXPECT_EQ(r.error().kind, IoErrorKind::InvalidData);
  return r.error().message;
}

std::string column_error(const std::string& type, const std::string& data, std::uint32_t rows) {
  auto c = decode_packed_column(type, span_of(data), rows, std::nullopt, "c");
  if (c.has_value()) return "<ok>";
  return c.error().message;
}

TEST(PackedColumnStore, BlobTableErrors) {
  // The record header takes 4 + 2 + 1 + 2 + 5 + 8 = 22 bytes and declares 2^64 - 5 bytes of data.
  // Adding that length to position 22 would wrap round to 17, which would look like a position
  // inside the blob, so the sum itself has to be refused.
  std::string huge_len;
  fixtures::put_le32(huge_len, 1);
  fixtures::put_le16(huge_len, 1);
  huge_len += "c";
  fixtures::put_le16(huge_len, 5);
  huge_len += "int64";
  fixtures::put_le64(huge_len, ~0ULL - 4);
  // The cuts follow the same layout: 9 bytes end right after the type length, before the type
  // name, while 22 bytes hold the complete header and none of the five data bytes. The two column
  // counts sit on either side of the limit: 1,000,000 passes the count check and fails later for
  // want of records, and one more is refused at once.
  const struct {
    const char* name;
    std::string blob;
    std::string expected;
  } cases[] = {
      {"three bytes", "\0\0\0", "invalid packed column store: failed to fill whole buffer"},
      {"too many", fixtures::packed_store_blob({}, 1'000'001),
       "packed column store declares too many columns"},
      {"most allowed", fixtures::packed_store_blob({}, 1'000'000),
       "invalid packed column store: failed to fill whole buffer"},
      {"cut record", fixtures::packed_store_blob({{"c", "int64", ""}}).substr(0, 9),
       "invalid packed column store: failed to fill whole buffer"},
      {"bad name", fixtures::packed_store_blob({{"\xFF", "int64", ""}}),
       "invalid column name: invalid utf-8 sequence of 1 bytes from index 0"},
      {"bad type", fixtures::packed_store_blob({{"c", "a\xC3", ""}}),
       "invalid type tag: incomplete utf-8 byte sequence from index 1"},
      {"truncated", fixtures::packed_store_blob({{"c", "int64", "12345"}}).substr(0, 22),
       "packed column 'c' is truncated"},
      {"offset overflow", huge_len, "packed column offset overflow"},
      {"odd overflow offsets",
       fixtures::packed_store_blob({{"__overflow_offsets__", "", "123456789012"}}),
       "packed column '__overflow_offsets__.off' has 12 bytes; expected 8"},
      {"codec error", fixtures::packed_store_blob({{"c", "Int64", "\x05"}}),
       "invalid packed column store: codec error for 'c': postcard-v1 decode failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l;
    // Zero rows still need one overflow offset of 8 bytes, hence "expected 8" for the 12-byte
    // section.
    const std::string got = error_of(l.load(c.blob, 0));
    // What follows the prefix is the inner decoder's own wording, so this case compares the start
    // of the message and the others compare it whole.
    if (std::string_view(c.name) == "codec error") {
      EXPECT_TRUE(got.starts_with(c.expected)) << got;
    } else {
      EXPECT_EQ(got, c.expected);
    }
  }
}

TEST(PackedColumnStore, EmptyBlobGivesSchemaColumns) {
  Loaded l;
  (void)l.schema->keyset_insert_u64(InternedKey::of("p"));
  (void)l.interner.intern("p");
  // The schema knows the column by key and this map gives its type by name, so "p" must be present
  // in both as well as in the interner.
  l.types["p"] = "int64";
  // Four zero bytes are a little-endian column count of 0, the shortest complete blob.
  auto s = l.load(std::string(4, '\0'), 3);
  ASSERT_TRUE(s.has_value()) << s.error().message;
  // One cleared flag per row, not per column, and none is set after a load.
  EXPECT_EQ(s->cleared, std::vector<std::uint8_t>(3, 0));
  ASSERT_EQ(s->columns.size(), 1u);
  EXPECT_EQ(s->columns[0]->kind(), ColumnKind::Int64);
  // The schema column the blob lacks is padded, so every row can be written.
  EXPECT_EQ(s->columns[0]->row_count(), 3u);
  EXPECT_TRUE(column_store_set_cell(*s, 2, 0, Value::int64(4)));
  EXPECT_EQ(column_store_get(*s, 2, InternedKey::of("p")).get()->as_int64(), 4);
  EXPECT_TRUE(s->dirty);
}

TEST(PackedColumnStore, FixedColumnErrors) {
  // A fixed-width column is its values followed by one null byte per row. Two int64 rows need 2 *
  // 8 + 2 = 18 bytes, so 17 is too small. With 19, the values take 16 and the remaining 3 are
  // reported as a null section of the wrong size. The same sum gives 2 * 4 + 2 = 10 for uniqueid
  // and 2 * 1 + 2 = 4 for boolean.
  EXPECT_EQ(column_error("int64", std::string(17, '\0'), 2),
            "column 'c' (int64): blob too small (17 < 18)");
  EXPECT_EQ(column_error("int64", std::string(19, '\0'), 2),
            "packed column 'c.null' has 3 bytes; expected 2");
  EXPECT_EQ(column_error("uniqueid", std::string(9, '\0'), 2),
            "column 'c' (uniqueid): blob too small (9 < 10)");
  EXPECT_EQ(column_error("boolean", std::string(3, '\0'), 2),
            "column 'c' (boolean): blob too small (3 < 4)");
}

TEST(PackedColumnStore, DeltaVarints) {
  // The first three bytes are zigzag varints and the last three are null flags. 2 decodes to +1
  // and 1 to -1, so the running sum over the rows is 1, 2, 1. The explicit length 6 is needed
  // because the bytes contain zeros.
  auto c = decode_packed_column("int64d", span_of(std::string("\x02\x02\x01\0\0\0", 6)), 3,
                                std::nullopt, "c");
  ASSERT_TRUE(c.has_value()) << c.error().message;
  EXPECT_EQ(typed_column_get(*c, 0)->as_int64(), 1);
  EXPECT_EQ(typed_column_get(*c, 1)->as_int64(), 2);
  EXPECT_EQ(typed_column_get(*c, 2)->as_int64(), 1);

  // The null row stands between values of very different size and sign, so the running sum must
  // come through it intact for the last two rows to be right.
  const std::vector<std::optional<std::int64_t>> rows{-5, std::nullopt, 1'000'000'000'000, -1};
  auto round = decode_packed_column("int64d", span_of(fixtures::packed_int64_delta(rows)), 4,
                                    std::nullopt, "c");
  ASSERT_TRUE(round.has_value());
  EXPECT_EQ(typed_column_get(*round, 0)->as_int64(), -5);
  EXPECT_FALSE(typed_column_get(*round, 1).has_value());
  EXPECT_EQ(typed_column_get(*round, 2)->as_int64(), 1'000'000'000'000);
  EXPECT_EQ(typed_column_get(*round, 3)->as_int64(), -1);

  // A row needs at least one varint byte and one null byte, so a single byte fails before any
  // varint is read.
  EXPECT_EQ(column_error("int64d", "\x02", 1),
            "delta-varint column has 1 bytes; 1 rows need at least 2");
  // Both bytes have the continuation bit set: the length passes the minimum, but the value never
  // gets its last byte.
  EXPECT_EQ(column_error("int64d", "\x82\x82", 1), "delta-varint column ends mid-value");
  // A 64-bit value fits in ten groups of seven bits, so a tenth byte that still asks for another
  // is refused as over-long rather than as cut off.
  EXPECT_EQ(column_error("int64d", std::string(10, '\x80') + "\0", 1),
            "delta-varint column has an over-long varint");
  // The varint ends after its first byte, and what is left must be exactly one null flag per row.
  EXPECT_EQ(column_error("int64d", std::string("\x02\0\0", 3), 1),
            "delta-varint column has 2 trailing null bytes; expected 1");
}

TEST(PackedColumnStore, StringColumns) {
  // A string column holds rows + 1 offsets of 8 bytes, then the text, then one null byte per row.
  // Row r is the text from offset r to offset r + 1, so 0, 2, 3 cut "abc" into "ab" and "c".
  const std::string ok = fixtures::u64_array({0, 2, 3}) + "abc" + std::string(2, '\0');
  auto c = decode_packed_column("string", span_of(ok), 2, std::nullopt, "c");
  ASSERT_TRUE(c.has_value()) << c.error().message;
  EXPECT_EQ(typed_column_get(*c, 0)->as_string(), "ab");
  EXPECT_EQ(typed_column_get(*c, 1)->as_string(), "c");

  // Offsets must start at 0, never decrease and fall on character boundaries: offset 1 in the
  // first case lands between the two bytes of one character. In "sizes" the last offset promises 1
  // text byte, which with 1 null byte makes 2, but 3 follow. In "overflow" the last offset is 2^64
  // - 1, so adding the null byte would wrap to 0.
  const struct {
    const char* name;
    std::string data;
    std::uint32_t rows;
    const char* expected;
  } cases[] = {
      {"splits a character", fixtures::u64_array({0, 1, 2}) + "\xC3\xA9" + std::string(2, '\0'), 2,
       "column 'c' has invalid string offset at index 1"},
      {"first offset", fixtures::u64_array({1, 1}) + "a" + std::string(1, '\0'), 1,
       "column 'c' has invalid string offset at index 0"},
      {"decreasing", fixtures::u64_array({0, 2, 1, 2}) + "ab" + std::string(3, '\0'), 3,
       "column 'c' has invalid string offset at index 2"},
      {"too small", std::string(15, '\0'), 1,
       "column 'c' (string): blob too small for offsets (15 < 16)"},
      {"sizes", fixtures::u64_array({0, 1}) + "ab" + std::string(1, '\0'), 1,
       "column 'c' (string): data+nulls has 3 bytes; expected 2"},
      {"overflow", fixtures::u64_array({0, ~0ULL}), 1, "string data size overflow"},
      {"bad utf-8", fixtures::u64_array({0, 1}) + "\xFF" + std::string(1, '\0'), 1,
       "column 'c' contains invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(column_error("string", k.data, k.rows), k.expected);
  }
}

TEST(PackedColumnStore, NamesAreKeysAndTypeNamesAreExact) {
  Loaded l;
  fixtures::CompactWriter list;
  // A mixed column is a counted list in which a variant number precedes each value, so the two
  // rows can have different types.
  list.count(2).variant(1).zigzag(7).variant(3).str("s");
  const std::string blob = fixtures::packed_store_blob({
      {"Int64", "int64", fixtures::packed_int64({1, 2})},
      {"m", "mixed", list.bytes()},
      {"__id__", "uniqueid", fixtures::packed_u32({5, 6})},
      {"__title__", "string", fixtures::packed_string({"t0", std::nullopt})},
  });
  // This second handle makes the schema shared during the load, which is what shows whether the
  // loader appends to it in place.
  auto original = l.schema;
  auto s = l.load(blob, 2);
  ASSERT_TRUE(s.has_value()) << s.error().message;
  EXPECT_EQ(original->size(), 0u);  // keys are appended to a private copy
  // Just "Int64" and "m" take slots; the id and title sections go to their own columns.
  EXPECT_EQ(s->schema->size(), 2u);
  // The column name differs from its type tag by case alone, so a lookup that folded case would
  // also find "int64".
  EXPECT_EQ(column_store_get(*s, 1, InternedKey::of("Int64")).get()->as_int64(), 2);
  EXPECT_EQ(column_store_get(*s, 0, InternedKey::of("int64")).kind, ValueLookup::Kind::Absent);
  EXPECT_EQ(s->columns[1]->kind(), ColumnKind::Mixed);
  EXPECT_EQ(column_store_get(*s, 1, InternedKey::of("m")).get()->as_string(), "s");
  EXPECT_EQ(typed_column_get(*s->id_column, 1)->as_unique_id(), 6u);
  EXPECT_EQ(typed_column_get(*s->title_column, 0)->as_string(), "t0");
  EXPECT_FALSE(typed_column_get(*s->title_column, 1).has_value());
}

TEST(PackedColumnStore, OverflowSections) {
  Loaded l;
  const std::uint64_t key = InternedKey::of("x").value();
  // Row r of the overflow data runs from offset r to offset r + 1. Row 0 gets the whole entry and
  // row 1, with equal offsets, gets nothing, so the same key is absent there.
  const std::string row0 = fixtures::OverflowRowWriter().int64(key, 9).bytes();
  const std::string blob = fixtures::packed_store_blob({
      {"__overflow_offsets__", "", fixtures::u64_array({0, row0.size(), row0.size()})},
      {"__overflow_data__", "", row0},
  });
  auto s = l.load(blob, 2);
  ASSERT_TRUE(s.has_value()) << s.error().message;
  EXPECT_EQ(column_store_get(*s, 0, InternedKey(key)).get()->as_int64(), 9);
  EXPECT_EQ(column_store_get(*s, 1, InternedKey(key)).kind, ValueLookup::Kind::Absent);
}

TEST(PackedColumnStore, LargeColumnsSpill) {
  // Declared first and so destroyed last, after the store whose values are backed by a file below
  // it.
  fixtures::FixtureDir dir;
  Loaded l;
  constexpr std::uint32_t kRows = 40'000;  // 320,000 value bytes: above the spill threshold
  std::vector<std::optional<std::int64_t>> rows(kRows);
  for (std::uint32_t i = 0; i < kRows; ++i) rows[i] = i;
  const std::string blob =
      fixtures::packed_store_blob({{"big", "int64", fixtures::packed_int64(rows)}});
  // The test passes this path on without creating the directory itself.
  const auto spill = dir.path() / "spill" / "type_0";
  auto s = l.load(blob, kRows, spill);
  ASSERT_TRUE(s.has_value()) << s.error().message;
  const auto& col = std::get<Int64Column>(s->columns[0]->storage());
  EXPECT_TRUE(col.values.is_file_backed());
  // Spilling is decided per buffer: the 40,000 null bytes of the same column stay in memory.
  EXPECT_FALSE(col.nulls.is_file_backed());
  EXPECT_EQ(std::filesystem::path(col.values.path()).parent_path(), spill);
  EXPECT_EQ(column_store_get(*s, 39'999, InternedKey::of("big")).get()->as_int64(), 39'999);
  // Writing goes to a private copy, never into the spill file's shared pages of another holder.
  ColumnStore copy = column_store_copy(*s);
  EXPECT_TRUE(column_store_set_cell(copy, 0, 0, Value::int64(-1)));
  EXPECT_EQ(column_store_get(*s, 0, InternedKey::of("big")).get()->as_int64(), 0);
}

}  // namespace
}  // namespace packed_codec_tests
}  // namespace tarnel::engine
