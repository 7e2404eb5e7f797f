/*
 * Drives typed columns through the free functions that create, grow, read, write and copy them.
 * typed_column_set answers true when a write is refused, because the row or the kind of value does
 * not fit, so EXPECT_FALSE around it marks a write that was done. typed_column_get gives no value
 * for a null or unreadable row, and typed_column_get_str also tells an absent row from one that is
 * not a string. Where the stored form matters, the tests look into storage() at offsets, null
 * flags, overrides or file sizes.
 */
#include "engine/graph/storage/column_store/typed_column.h"

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/fixture_dir.h"

namespace tarnel::engine {
namespace typed_column_tests {
namespace {

std::vector<std::uint64_t> offsets_of(const TypedColumn& c) {
  const auto& s = std::get<StringColumn>(c.storage());
  return {s.offsets.as_slice().begin(), s.offsets.as_slice().end()};
}

// A string column over an in-memory blob holding the given texts, all present.
TypedColumn string_column(const std::vector<std::string>& texts) {
  StringColumn s;
  // One offset more than there are rows: row i runs from offsets[i] to offsets[i + 1], so the
  // texts xyz and q give 0, 3, 4 over the blob xyzq.
  std::vector<std::uint64_t> offsets{0};
  std::vector<std::uint8_t> blob;
  for (const auto& t : texts) {
    blob.insert(blob.end(), t.begin(), t.end());
    offsets.push_back(blob.size());
  }
  s.offsets = MmapOrVec<std::uint64_t>(offsets);
  s.nulls = MmapOrVec<std::uint8_t>(std::vector<std::uint8_t>(texts.size(), 0));
  s.blob = MmapBytes(blob);
  return TypedColumn(std::move(s));
}

std::string text_at(const TypedColumn& c, std::uint32_t row) {
  auto v = typed_column_get(c, row);
  if (!v) return "<none>";
  return std::string(v->as_string());
}

// A name that is not known still gives a usable Mixed column but no canonical name. The name mixed
// has none either, so nullopt alone does not prove a name wrong.
TEST(TypedColumn, TypeNames) {
  const struct {
    const char* name;
    ColumnKind kind;
    std::optional<std::string_view> canonical;
  } cases[] = {
      {"BOOLEAN", ColumnKind::Bool, "bool"},       {"Boolean", ColumnKind::Bool, "bool"},
      {"bool", ColumnKind::Bool, "bool"},          {"DateTime", ColumnKind::Date, "date"},
      {"date", ColumnKind::Date, "date"},          {"INT64", ColumnKind::Int64, "int64"},
      {"float64", ColumnKind::Float64, "float64"}, {"UniqueId", ColumnKind::UniqueId, "uniqueid"},
      {"String", ColumnKind::String, "string"},    {"Int", ColumnKind::Mixed, std::nullopt},
      {"text", ColumnKind::Mixed, std::nullopt},   {"", ColumnKind::Mixed, std::nullopt},
      {"mixed", ColumnKind::Mixed, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(typed_column_for_type_name(c.name).kind(), c.kind);
    EXPECT_EQ(canonical_column_type_name(c.name), c.canonical);
  }
}

// A null row adds no bytes, so each push repeats the last offset. The first 0 is there before any
// row, which is why two rows have three offsets.
TEST(TypedColumn, NewStringColumnPushesEmptyRows) {
  TypedColumn c = typed_column_for_type_name("string");
  EXPECT_EQ(offsets_of(c), (std::vector<std::uint64_t>{0}));
  typed_column_push_null(c);
  typed_column_push_null(c);
  EXPECT_EQ(offsets_of(c), (std::vector<std::uint64_t>{0, 0, 0}));
  EXPECT_EQ(c.row_count(), 2u);
  EXPECT_FALSE(typed_column_get(c, 0).has_value());
  EXPECT_FALSE(typed_column_get(c, 1).has_value());
  EXPECT_EQ(typed_column_get_str(c, 1).kind, StrLookup::Kind::Absent);
}

TEST(TypedColumn, FixedWidthWrites) {
  TypedColumn f = typed_column_for_type_name("float64");
  typed_column_push_null(f);
  // An int64 is widened into a float64 column, so 5 reads back as 5.0. The int64 column below does
  // not take 1.5, which would lose its fraction.
  EXPECT_FALSE(typed_column_set(f, 0, Value::int64(5)));
  ASSERT_TRUE(typed_column_get(f, 0).has_value());
  EXPECT_EQ(typed_column_get(f, 0)->kind(), ValueKind::Float64);
  EXPECT_EQ(typed_column_get(f, 0)->as_float64(), 5.0);
  EXPECT_TRUE(typed_column_set(f, 1, Value::float64(1.0)));  // row == row count

  TypedColumn i = typed_column_for_type_name("int64");
  typed_column_push_null(i);
  EXPECT_TRUE(typed_column_set(i, 0, Value::float64(1.5)));
  EXPECT_TRUE(typed_column_set(i, 0, Value::string("x")));
  EXPECT_FALSE(typed_column_set(i, 0, Value::int64(9)));
  EXPECT_EQ(typed_column_get(i, 0)->as_int64(), 9);
  EXPECT_EQ(typed_column_get_str(i, 0).kind, StrLookup::Kind::NotString);
  // Writing null is a success. It sets the null flag and puts the value slot back to 0, so the
  // earlier 9 does not stay in storage.
  EXPECT_FALSE(typed_column_set(i, 0, Value::null()));
  const auto& ic = std::get<Int64Column>(i.storage());
  EXPECT_EQ(ic.values.get(0), 0);
  EXPECT_EQ(ic.nulls.get(0), 1);
  EXPECT_FALSE(typed_column_get(i, 0).has_value());

  TypedColumn b = typed_column_for_type_name("bool");
  typed_column_push_null(b);
  EXPECT_FALSE(typed_column_set(b, 0, Value::boolean(true)));
  EXPECT_TRUE(typed_column_get(b, 0)->as_boolean());
  TypedColumn u = typed_column_for_type_name("uniqueid");
  typed_column_push_null(u);
  EXPECT_TRUE(typed_column_set(u, 0, Value::int64(3)));
  EXPECT_FALSE(typed_column_set(u, 0, Value::unique_id(3)));
  EXPECT_EQ(typed_column_get(u, 0)->as_unique_id(), 3u);
}

// Day 0 is 1970-01-01 and earlier days are negative. For the date written below, 2000-01-01 is day
// 10957, and 31 days of January plus 29 of February make 11017.
TEST(TypedColumn, DatesAreDayNumbers) {
  DateColumn d;
  d.values = MmapOrVec<std::int32_t>(std::vector<std::int32_t>{0, -1, 0});
  d.nulls = MmapOrVec<std::uint8_t>(std::vector<std::uint8_t>{0, 0, 0});
  TypedColumn c(std::move(d));
  EXPECT_EQ(typed_column_get(c, 0)->as_date_time().days, 0);
  EXPECT_EQ(typed_column_get(c, 1)->as_date_time().days, -1);
  EXPECT_FALSE(typed_column_set(c, 2, Value::date_time(Date{11017})));  // 2000-03-01
  EXPECT_EQ(std::get<DateColumn>(c.storage()).values.get(2), 11017);
  EXPECT_TRUE(typed_column_set(c, 2, Value::int64(1)));
}

TEST(TypedColumn, StringRewrites) {
  TypedColumn c = string_column({"xyz", "q"});
  auto& s = std::get<StringColumn>(c.storage());
  // Three bytes replace three, so the text is written over xyz inside the blob and the neighbour q
  // keeps its place and offsets.
  EXPECT_FALSE(typed_column_set(c, 0, Value::string("abc")));
  EXPECT_TRUE(s.overrides.empty());
  EXPECT_EQ(text_at(c, 0), "abc");
  EXPECT_EQ(s.blob.as_string_view(), "abcq");

  // Four bytes do not fit the three-byte span without running into q, so the text goes to the
  // overrides, which both read functions take into account.
  EXPECT_FALSE(typed_column_set(c, 0, Value::string("abcd")));
  EXPECT_EQ(s.overrides.size(), 1u);
  EXPECT_EQ(text_at(c, 0), "abcd");
  EXPECT_EQ(typed_column_get_str(c, 0).text(), "abcd");

  // Null drops the override; a later write gets a fresh one.
  EXPECT_FALSE(typed_column_set(c, 0, Value::null()));
  EXPECT_TRUE(s.overrides.empty());
  EXPECT_EQ(text_at(c, 0), "<none>");
  EXPECT_FALSE(typed_column_set(c, 0, Value::string("abc")));
  EXPECT_EQ(s.overrides.size(), 1u);  // a null row is not overwritten in place
  EXPECT_EQ(text_at(c, 0), "abc");
  EXPECT_TRUE(typed_column_set(c, 1, Value::int64(1)));
  // Row 2 is one past the end: a write does not append a row, typed_column_push_null does.
  EXPECT_TRUE(typed_column_set(c, 2, Value::string("x")));
}

TEST(TypedColumn, DamagedOffsetsReadAsNoValue) {
  StringColumn s;
  s.offsets = MmapOrVec<std::uint64_t>(std::vector<std::uint64_t>{0, 5, 2});
  // All rows are flagged as present, so the missing values come from the offsets: row 0 asks for
  // bytes 0 to 5 of a 3-byte blob, row 1 runs from 5 back to 2, and row 2 would need a fourth
  // offset.
  s.nulls = MmapOrVec<std::uint8_t>(std::vector<std::uint8_t>{0, 0, 0});
  s.blob = MmapBytes(std::vector<std::uint8_t>{'a', 'b', 'c'});
  TypedColumn c(std::move(s));
  EXPECT_FALSE(typed_column_get(c, 0).has_value());  // past the blob
  EXPECT_FALSE(typed_column_get(c, 1).has_value());  // decreasing
  EXPECT_FALSE(typed_column_get(c, 2).has_value());  // no end offset
  EXPECT_EQ(typed_column_get_str(c, 2).kind, StrLookup::Kind::Absent);
}

TEST(TypedColumn, MixedRows) {
  TypedColumn m = typed_column_for_type_name("mixed");
  typed_column_push_null(m);
  typed_column_push_null(m);
  EXPECT_FALSE(typed_column_set(m, 0, Value::int64(4)));
  EXPECT_FALSE(typed_column_set(m, 1, Value::string("s")));
  EXPECT_EQ(typed_column_get_str(m, 0).kind, StrLookup::Kind::NotString);
  EXPECT_EQ(typed_column_get_str(m, 1).text(), "s");
  EXPECT_FALSE(typed_column_set(m, 1, Value::null()));
  EXPECT_TRUE(std::get<MixedColumn>(m.storage()).values[1].is_null());
  EXPECT_FALSE(typed_column_get(m, 1).has_value());
  EXPECT_EQ(typed_column_get_str(m, 1).kind, StrLookup::Kind::Absent);
  EXPECT_EQ(typed_column_get_str(m, 5).kind, StrLookup::Kind::Absent);
  EXPECT_TRUE(typed_column_set(m, 2, Value::int64(1)));
}

TEST(TypedColumn, ToMixedAndOwnedCopy) {
  TypedColumn c = string_column({"a", "bc"});
  EXPECT_FALSE(typed_column_set(c, 0, Value::null()));
  const auto mixed = typed_column_to_mixed(c);
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_TRUE(mixed[0].is_null());
  EXPECT_EQ(mixed[1].as_string(), "bc");

  TypedColumn copy = typed_column_owned_copy(c);
  // The new text has the length of bc, which is the case that is written in place, so a blob
  // shared with the original would show zz there too.
  EXPECT_FALSE(typed_column_set(copy, 1, Value::string("zz")));
  EXPECT_EQ(text_at(copy, 1), "zz");
  EXPECT_EQ(text_at(c, 1), "bc");
}

TEST(TypedColumn, OwnedCopyOfMappedColumnIsInMemory) {
  fixtures::FixtureDir dir;
  const std::int64_t vals[2] = {7, 8};
  const auto vp = dir.write("v.bin", std::string(reinterpret_cast<const char*>(vals), 16));
  const auto np = dir.write("n.bin", std::string("\0\0", 2));
  Int64Column col;
  col.values = std::move(*MmapOrVec<std::int64_t>::open(vp.string(), 2));
  col.nulls = std::move(*MmapOrVec<std::uint8_t>::open(np.string(), 2));
  TypedColumn c(std::move(col));
  TypedColumn copy = typed_column_owned_copy(c);
  const auto& cc = std::get<Int64Column>(copy.storage());
  EXPECT_FALSE(cc.values.is_file_backed());
  EXPECT_FALSE(cc.nulls.is_file_backed());
  EXPECT_EQ(typed_column_get(copy, 1)->as_int64(), 8);

  auto handle = std::make_shared<TypedColumn>(std::move(c));
  // A second owner makes the column shared. make_column_private then has to point handle at a
  // copy, so the write of 1 reaches handle's column while other still reads 7.
  auto other = handle;
  TypedColumn& mine = make_column_private(handle);
  EXPECT_NE(handle.get(), other.get());
  EXPECT_FALSE(typed_column_set(mine, 0, Value::int64(1)));
  EXPECT_EQ(typed_column_get(*other, 0)->as_int64(), 7);
}

TEST(TypedColumn, PushNullFallsBackToMixedWhenGrowthFails) {
  fixtures::FixtureDir dir;
  const std::int64_t one = 42;
  const auto vp = dir.write("v.bin", std::string(reinterpret_cast<const char*>(&one), 8));
  Int64Column col;
  col.values = std::move(*MmapOrVec<std::int64_t>::open_writable(vp.string(), 1));
  col.nulls = MmapOrVec<std::uint8_t>(std::vector<std::uint8_t>{0});
  TypedColumn c(std::move(col));
  // A file-size limit makes growing the scratch file fail.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process when a write passes the limit; ignored, the call fails
  // with an error that the column can react to.
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Lowering just the soft limit lets the old value be put back without privilege. Growth would
  // take the file from 8 bytes to 512, as the next test shows, well past 64.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  typed_column_push_null(c);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  std::signal(SIGXFSZ, old_handler);

  // A failed growth turns the column into a mixed one: the 42 is carried over, the null row is
  // added and the file keeps its 8 bytes.
  EXPECT_EQ(c.kind(), ColumnKind::Mixed);
  EXPECT_EQ(c.row_count(), 2u);
  EXPECT_EQ(typed_column_get(c, 0)->as_int64(), 42);
  EXPECT_FALSE(typed_column_get(c, 1).has_value());
  EXPECT_EQ(std::filesystem::file_size(vp), 8u);
}

TEST(TypedColumn, PushNullGrowsFileBackedColumn) {
  fixtures::FixtureDir dir;
  const auto vp = dir.write("v.bin", std::string(8, '\0'));
  Int64Column col;
  col.values = std::move(*MmapOrVec<std::int64_t>::open_writable(vp.string(), 1));
  col.nulls = MmapOrVec<std::uint8_t>(std::vector<std::uint8_t>{0});
  TypedColumn c(std::move(col));
  typed_column_push_null(c);
  EXPECT_EQ(c.kind(), ColumnKind::Int64);
  EXPECT_EQ(c.row_count(), 2u);
  // Room is made for 64 values at once, so the file has 512 bytes while the column has 2 rows; the
  // file size is capacity, not a row count.
  EXPECT_EQ(std::filesystem::file_size(vp), 64u * 8);
}

TEST(TypedColumn, StatNames) {
  EXPECT_EQ(value_kind_stat_name(ValueKind::Float64), "float");
  EXPECT_EQ(value_kind_stat_name(ValueKind::Null), "unknown");
  EXPECT_EQ(value_kind_stat_name(ValueKind::Timestamp), "timestamp");
}

}  // namespace
}  // namespace typed_column_tests
}  // namespace tarnel::engine
