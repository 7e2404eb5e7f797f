/*
 * Exercises MappedColumnStore, which reads cells, ids, titles and overflow entries straight from
 * regions of a mapped file. A lookup goes from the key through column_map to a string or fixed
 * column, and a missing or null cell is then looked for in the row's overflow entries. The
 * validators check the same regions up front and report exact messages, while the reads must
 * themselves give no value when a region is too short or out of place. Most tests share one
 * three-row sample and damage a single field of it.
 */
#include "engine/graph/storage/column_store/mapped_column_store.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/column_files.h"

namespace tarnel::engine {
namespace mapped_column_store_tests {
namespace {

using fixtures::ColumnsFileWriter;

const InternedKey kName = InternedKey::of("name");
const InternedKey kAge = InternedKey::of("age");
const InternedKey kExtra = InternedKey::of("extra");

ColumnRegion region(ColumnsFileWriter::Region r) { return {r.offset, r.length}; }
StringColumnRegions regions(const ColumnsFileWriter::StringRegions& r) {
  return {region(r.data), region(r.offsets), region(r.nulls)};
}

// Writes the bytes to the directory and maps them. The result is shared because the store keeps
// the mapping alive for as long as it reads from it.
std::shared_ptr<const MmapBytes> map_bytes(const fixtures::FixtureDir& dir, const std::string& b) {
  const auto p = dir.write("columns.bin", b);
  auto m = MmapBytes::map_file(p.string(), b.size());
  EXPECT_TRUE(m.has_value());
  return std::make_shared<const MmapBytes>(std::move(*m));
}

// Three rows: a string column "name", an int64 column "age" (row 1 null), string ids, titles and
// overflow rows holding "extra" (row 0) and "age" (row 1).
struct Sample {
  fixtures::FixtureDir dir;
  MappedColumnStore store;

  Sample() {
    ColumnsFileWriter w;
    // Row 1 holds an empty string and row 2 holds none. The two must stay apart: the first reads
    // as "", the second as no value.
    const auto names = w.add_strings({"ann", "", std::nullopt});
    // Keeps just the three 8-byte values, 24 bytes in all, because the null flags go into a region
    // of their own on the next line.
    const auto ages_data = w.add(fixtures::packed_int64({30, std::nullopt, 50}).substr(0, 24));
    const auto ages_nulls = w.add(std::string("\0\1\0", 3));
    const auto ids = w.add_strings({"a", "b", "c"});
    const auto titles = w.add_strings({"Ann", std::nullopt, "Cy"});
    const std::string row0 = fixtures::OverflowRowWriter().string(kExtra.value(), "x").bytes();
    const std::string row1 = fixtures::OverflowRowWriter().int64(kAge.value(), 41).bytes();
    const auto ov_data = w.add(row0 + row1);
    // Row r spans the bytes from offset r to offset r + 1, so three rows need four offsets. The
    // final 0 puts the end of row 2 before its start, and such a row must read as having no
    // entries.
    const auto ov_offsets =
        w.add(fixtures::u64_array({0, row0.size(), row0.size() + row1.size(), 0}));
    store.file = map_bytes(dir, w.bytes());
    store.string_columns.push_back(regions(names));
    store.fixed_columns.push_back({region(ages_data), region(ages_nulls), 0});
    store.column_map[kName.value()] = {ColRef::Kind::Str, 0};
    store.column_map[kAge.value()] = {ColRef::Kind::Fixed, 0};
    store.string_ids = regions(ids);
    store.id_is_string = true;
    store.title = regions(titles);
    store.overflow_data = region(ov_data);
    store.overflow_offsets = region(ov_offsets);
    store.row_count = 3;
    // Overflow entries are ignored without this flag, even when both of their regions are filled
    // in.
    store.has_overflow = true;
  }
};

TEST(MappedColumnStore, ReadsCellsIdsAndTitles) {
  Sample s;
  EXPECT_EQ(mapped_store_get(s.store, 0, kName)->as_string(), "ann");
  EXPECT_EQ(mapped_store_get(s.store, 1, kName)->as_string(), "");
  EXPECT_FALSE(mapped_store_get(s.store, 2, kName).has_value());
  EXPECT_EQ(mapped_store_get(s.store, 0, kAge)->as_int64(), 30);
  EXPECT_EQ(mapped_store_get(s.store, 2, kAge)->as_int64(), 50);
  // A null cell falls through to the row's overflow entries.
  EXPECT_EQ(mapped_store_get(s.store, 1, kAge)->as_int64(), 41);
  EXPECT_EQ(mapped_store_get(s.store, 0, kExtra)->as_string(), "x");
  // Valid rows are 0 to 2, so row 3 gives no value instead of reading beyond the columns.
  EXPECT_FALSE(mapped_store_get(s.store, 3, kName).has_value());

  // Text in a string column can be borrowed from the mapped file, while text found in an overflow
  // row comes back as an owned copy.
  EXPECT_EQ(mapped_store_get_str(s.store, 0, kName).kind, StrLookup::Kind::Borrowed);
  EXPECT_EQ(mapped_store_get_str(s.store, 0, kName).text(), "ann");
  EXPECT_EQ(mapped_store_get_str(s.store, 0, kAge).kind, StrLookup::Kind::NotString);
  EXPECT_EQ(mapped_store_get_str(s.store, 0, kExtra).kind, StrLookup::Kind::Owned);
  // The column cell is null here, so the answer comes from the overflow integer 41, which exists
  // but is not text.
  EXPECT_EQ(mapped_store_get_str(s.store, 1, kAge).kind, StrLookup::Kind::NotString);
  EXPECT_EQ(mapped_store_get_str(s.store, 2, kExtra).kind, StrLookup::Kind::Absent);

  EXPECT_EQ(mapped_store_get_id(s.store, 1)->as_string(), "b");
  EXPECT_EQ(mapped_store_id_str(s.store, 2).text(), "c");
  EXPECT_EQ(mapped_store_get_title(s.store, 0)->as_string(), "Ann");
  EXPECT_FALSE(mapped_store_get_title(s.store, 1).has_value());
  EXPECT_EQ(mapped_store_title_str(s.store, 1).kind, StrLookup::Kind::Absent);
}

TEST(MappedColumnStore, RowKeysAndPairs) {
  Sample s;
  // Row 1 has an empty name, which still counts as present, and an age found only in its overflow
  // entries. Both sides are sorted, so the test does not depend on the order of the keys.
  auto keys = mapped_store_row_keys(s.store, 1);
  std::sort(keys.begin(), keys.end());
  std::vector<InternedKey> expected{kName, kAge};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(keys, expected);
  const auto pairs = mapped_store_row_pairs(s.store, 0);
  // Row 0 has a name, an age and "extra". Column values come first and overflow entries last,
  // which the check on back() relies on.
  EXPECT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs.back().first, kExtra);
  EXPECT_TRUE(mapped_store_row_keys(s.store, 9).empty());
}

TEST(MappedColumnStore, OverflowNeedsFlagAndEnoughOffsets) {
  Sample s;
  EXPECT_TRUE(mapped_store_overflow_row(s.store, 0).has_value());
  EXPECT_FALSE(mapped_store_overflow_row(s.store, 2).has_value());  // empty range
  s.store.has_overflow = false;
  EXPECT_FALSE(mapped_store_overflow_row(s.store, 0).has_value());
  s.store.has_overflow = true;
  // Three rows need four 8-byte offsets, or 32 bytes, and this leaves 31. Row 0 is refused too,
  // although the two offsets it uses would still fit.
  s.store.overflow_offsets.length = 8 * 3 + 7;
  EXPECT_FALSE(mapped_store_overflow_row(s.store, 0).has_value());
}

TEST(MappedColumnStore, TypedIds) {
  fixtures::FixtureDir dir;
  ColumnsFileWriter w;
  const auto wide = w.add(fixtures::u64_array({7, 8}));
  // The bytes are two 4-byte little-endian numbers, 5 and 6. The explicit length keeps the
  // embedded zeros.
  const auto narrow = w.add(std::string("\x05\0\0\0\x06\0\0\0", 8));
  const auto nulls = w.add(std::string("\0\0", 2));
  MappedColumnStore store;
  store.file = map_bytes(dir, w.bytes());
  store.row_count = 2;
  store.typed_ids = FixedColumnRegions{region(wide), region(nulls), 0};
  EXPECT_EQ(mapped_store_get_id(store, 1)->kind(), ValueKind::Int64);
  EXPECT_EQ(mapped_store_get_id(store, 1)->as_int64(), 8);
  EXPECT_EQ(mapped_store_id_str(store, 0).kind, StrLookup::Kind::NotString);
  // The type code decides both the width and the kind of an id. Code 0 takes 8 bytes per row and
  // gives Int64; code 2 takes 4 bytes and gives UniqueId, so row 1 starts at byte 4 and reads 6.
  store.typed_ids = FixedColumnRegions{region(narrow), region(nulls), 2};
  EXPECT_EQ(mapped_store_get_id(store, 0)->kind(), ValueKind::UniqueId);
  EXPECT_EQ(mapped_store_get_id(store, 1)->as_unique_id(), 6u);
}

TEST(MappedColumnStore, FixedValuesByTypeCode) {
  // The arguments after the file are the start of the data, the type code and the row. Code 4 in
  // row 1 covers the last four bytes, all 0xFF, which is -1 as a signed day count. Code 0 in row 1
  // would need bytes 8 to 15 of an 8-byte file, and code 5 is not a fixed type, so both give no
  // value.
  const std::string bytes("\x01\x00\x00\x00\xFF\xFF\xFF\xFF", 8);
  const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(bytes.data()), 8);
  EXPECT_EQ(mapped_store_fixed_value(file, 0, 3, 0)->as_boolean(), true);
  EXPECT_EQ(mapped_store_fixed_value(file, 0, 4, 1)->as_date_time().days, -1);
  EXPECT_EQ(mapped_store_fixed_value(file, 0, 2, 0)->as_unique_id(), 1u);
  EXPECT_FALSE(mapped_store_fixed_value(file, 0, 0, 1).has_value());  // past the file
  EXPECT_FALSE(mapped_store_fixed_value(file, 0, 5, 0).has_value());
}

// Builds the full text that the validator must return. The tests compare it exactly, so a change
// in wording has to be made in both places.
std::string corrupt(const char* label, const char* detail) {
  return std::string("columns.bin string column 'T.") + label + "' is corrupt: " + detail +
         " (refusing to load \u2014 rebuild the graph or restore the file from backup)";
}

TEST(MappedColumnStore, StringColumnValidation) {
  const std::string e_acute = "\xC3\xA9";
  const struct {
    const char* name;
    // Most cases put the text first and the offsets right after it, so the offsets start at byte 2
    // and cannot be assumed to be aligned for 8-byte reads.
    std::string file;
    // The regions are data, offsets and null flags, each as a start and a length. Offsets hold the
    // end of each row, with row 0 starting at 0. In the splitting case the accented letter takes
    // two bytes and row 0 ends at 1, inside it; with an end of 2 the same file is valid.
    StringColumnRegions regions;
    // Two rows need 16 bytes of offsets, so a region of 15 is refused. Cases with no rows show
    // that the bounds of a region are checked even when there is nothing to read. In one of them
    // the start is the largest 64-bit number, and adding the length 2 would wrap round to 1 and
    // look valid.
    std::uint32_t rows;
    std::string expected;  // empty: valid
  } cases[] = {
      {"absent column", "", {}, 3, ""},
      {"end splits a character",
       e_acute + fixtures::u64_array({1}) + std::string(1, '\0'),
       {{0, 2}, {2, 8}, {10, 1}},
       1,
       corrupt("str_col[0]", "offset at row 0 splits a UTF-8 code point")},
      {"end at data length",
       e_acute + fixtures::u64_array({2}) + std::string(1, '\0'),
       {{0, 2}, {2, 8}, {10, 1}},
       1,
       ""},
      {"offsets too small",
       "ab" + fixtures::u64_array({1, 2}) + std::string(2, '\0'),
       {{0, 2}, {2, 15}, {18, 2}},
       2,
       corrupt("str_col[0]", "offsets region too small for the row count")},
      {"past the file",
       "ab",
       {{0, 3}, {0, 0}, {0, 1}},
       0,
       corrupt("str_col[0]", "data region extends past the file")},
      {"overflowing region",
       "ab",
       {{0, 1}, {~0ULL, 2}, {0, 1}},
       0,
       corrupt("str_col[0]", "offsets region overflows usize")},
      {"decreasing",
       "ab" + fixtures::u64_array({2, 1}),
       {{0, 2}, {2, 16}, {0, 2}},
       2,
       corrupt("str_col[0]", "non-monotonic or out-of-range offset at row 1")},
      {"past data",
       "ab" + fixtures::u64_array({3}),
       {{0, 2}, {2, 8}, {0, 1}},
       1,
       corrupt("str_col[0]", "non-monotonic or out-of-range offset at row 0")},
      {"bad utf-8",
       "a\xFF" + fixtures::u64_array({2}),
       {{0, 2}, {2, 8}, {0, 1}},
       1,
       corrupt("str_col[0]", "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(c.file.data()),
                                             c.file.size());
    auto r = mapped_store_validate_string_column(file, c.rows, c.regions, "T", "str_col[0]");
    if (c.expected.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error().message;
    } else {
      // Reading the error of a successful result is not allowed, so a wrong success has to end the
      // test here.
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().kind, IoErrorKind::InvalidData);
      EXPECT_EQ(r.error().message, c.expected);
    }
  }
}

TEST(MappedColumnStore, ValidatesEveryStringColumnInOrder) {
  Sample s;
  EXPECT_TRUE(mapped_store_validate_string_columns(s.store, "T").has_value());
  // One byte less leaves too little room for three 8-byte row ends. The name and id columns are
  // intact, so the message must name the title column.
  s.store.title.offsets.length -= 1;
  auto r = mapped_store_validate_string_columns(s.store, "T");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, corrupt("__title__", "offsets region too small for the row count"));
}

TEST(MappedColumnStore, RegionValidationAndSafeReads) {
  Sample s;
  EXPECT_TRUE(mapped_store_validate_regions(s.store, "T").has_value());

  Sample short_data;
  // Sixteen bytes hold rows 0 and 1 only. Row 2 must give no value, although its old bytes are
  // still in the file just behind the shortened region.
  short_data.store.fixed_columns[0].data.length = 16;
  auto r = mapped_store_validate_regions(short_data.store, "T");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message,
            "columns.bin column 'T.fixed_col[0]' is corrupt: regions too small for the row count");
  EXPECT_FALSE(mapped_store_get(short_data.store, 2, kAge).has_value());  // never read past it

  Sample past;
  // The data is intact but the null flags cannot be read, so it is unknown whether the cell is
  // null and the read gives no value.
  past.store.fixed_columns[0].nulls.offset = 1'000'000;
  r = mapped_store_validate_regions(past.store, "T");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message,
            "columns.bin column 'T.fixed_col[0]' is corrupt: nulls region extends past the file");
  EXPECT_FALSE(mapped_store_get(past.store, 0, kAge).has_value());

  Sample bad_ref;
  // There is one fixed column, so index 4 refers to nothing. Validation fails, but a read just
  // skips the column and finds 41 in the overflow entries of row 1.
  bad_ref.store.column_map[kAge.value()] = {ColRef::Kind::Fixed, 4};
  EXPECT_FALSE(mapped_store_validate_regions(bad_ref.store, "T").has_value());
  EXPECT_EQ(mapped_store_get(bad_ref.store, 1, kAge)->as_int64(), 41);  // overflow still answers

  Sample bad_code;
  bad_code.store.fixed_columns[0].type_code = 5;
  r = mapped_store_validate_regions(bad_code.store, "T");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message,
            "internal error: entered unreachable code: string columns use ColRef::Str");

  // String offsets damaged after validation was skipped read as no value.
  Sample damaged;
  // The name in row 0 ends at offset 3, beyond a data region now one byte long. The read has to
  // check this itself because no validation ran on this store.
  damaged.store.string_columns[0].data.length = 1;
  EXPECT_FALSE(mapped_store_get(damaged.store, 0, kName).has_value());
}

}  // namespace
}  // namespace mapped_column_store_tests
}  // namespace tarnel::engine
