/*
 * Checks where packed column bytes end up: in memory when they are below kSpillThreshold or no
 * directory is given, and in a numbered file of the given directory from the threshold on. The
 * tests pass plain byte strings to the entry points for bytes, 64-bit integers, offsets and raw
 * regions, then look at the backing, path and size of what comes back. Failures arrive as error
 * values, and their message texts are compared as well. The last table needs no files and fixes
 * the texts of the column error builders.
 */
#include "engine/graph/storage/mapped/spill.h"

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/graph/storage/mapped/column_errors.h"
#include "tests/fixtures/fixture_dir.h"

namespace tarnel::engine {
namespace spill_tests {
namespace {

std::span<const std::uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Takes the running number out of a spill file name, so "column_12.i64" gives 12. The whole name
// has to match the pattern, so a different stem or an upper-case extension fails the calling test.
std::uint64_t sequence_of(const std::string& path) {
  std::smatch m;
  // The match keeps iterators into this string, so it has to be a named variable that is still
  // alive when m[1] is read.
  const std::string name = std::filesystem::path(path).filename().string();
  EXPECT_TRUE(std::regex_match(name, m, std::regex("column_([0-9]+)\\.[a-z0-9]+"))) << name;
  return std::stoull(m[1]);
}

TEST(SpillPackedColumn, SmallPartsStayInMemory) {
  fixtures::FixtureDir dir;
  // One byte under the threshold is the largest part that stays in memory; the next test uses
  // exactly kSpillThreshold bytes and must get a file.
  const std::string bytes(kSpillThreshold - 1, '\x01');
  auto v = spill_packed_bytes(as_bytes(bytes), bytes.size(), dir.path() / "spill", "c", "null");
  ASSERT_TRUE(v.has_value());
  EXPECT_FALSE(v->is_file_backed());
  EXPECT_EQ(v->size(), bytes.size());
  // Not even the directory may appear, so it must not be created before a part is known to need a
  // file.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "spill"));
}

TEST(SpillPackedColumn, LargePartsGoToConsecutiveFiles) {
  fixtures::FixtureDir dir;
  const auto spill = dir.path() / "spill" / "type_0";
  const std::string bytes(kSpillThreshold, '\x02');
  auto a = spill_packed_bytes(as_bytes(bytes), bytes.size(), spill, "c", "null");
  // The expected length is given in bytes for integers too, while size() below counts elements,
  // hence the division by 8.
  auto b = spill_packed_i64(as_bytes(bytes), bytes.size(), spill, "c");
  ASSERT_TRUE(a.has_value()) << a.error().message;
  ASSERT_TRUE(b.has_value()) << b.error().message;
  EXPECT_TRUE(a->is_file_backed());
  EXPECT_TRUE(b->is_file_backed());
  EXPECT_EQ(std::filesystem::path(a->path()).parent_path(), spill);
  EXPECT_TRUE(a->path().ends_with(".null"));
  EXPECT_TRUE(b->path().ends_with(".i64"));
  // Files of different kinds share one counter: a ".null" file with number n is followed by an
  // ".i64" file with n + 1. Only the difference is checked, so the test does not depend on where
  // the counter starts.
  EXPECT_EQ(sequence_of(b->path()), sequence_of(a->path()) + 1);
  EXPECT_EQ(b->size(), kSpillThreshold / 8);
  // Eight equal bytes give the same integer in either byte order.
  EXPECT_EQ(b->get(0), 0x0202020202020202);

  auto region = spill_packed_region(as_bytes(bytes), spill, "str");
  ASSERT_TRUE(region.has_value());
  EXPECT_TRUE(region->is_file_backed());
  EXPECT_EQ(region->size(), bytes.size());
}

TEST(SpillPackedColumn, NoDirectoryKeepsEverythingInMemory) {
  const std::string bytes(kSpillThreshold, '\x03');
  // The part is large enough to be spilled, so the missing directory alone keeps it in memory.
  auto v = spill_packed_offsets(as_bytes(bytes), bytes.size(), std::nullopt, "c");
  ASSERT_TRUE(v.has_value());
  EXPECT_FALSE(v->is_file_backed());
  auto r = spill_packed_region(as_bytes(bytes), std::nullopt, "dat");
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->is_file_backed());
}

TEST(SpillPackedColumn, LengthMismatch) {
  // Ten bytes match neither of the expected lengths, 8 and 16. The message joins the column name
  // with the extension of its kind, giving 'c.i64' and 'o.off'.
  const std::string ten(10, '\0');
  auto v = spill_packed_i64(as_bytes(ten), 8, std::nullopt, "c");
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().kind, IoErrorKind::InvalidData);
  EXPECT_EQ(v.error().message, "packed column 'c.i64' has 10 bytes; expected 8");
  auto o = spill_packed_offsets(as_bytes(ten), 16, std::nullopt, "o");
  ASSERT_FALSE(o.has_value());
  EXPECT_EQ(o.error().message, "packed column 'o.off' has 10 bytes; expected 16");
}

TEST(SpillPackedColumn, DirectoryFailureCarriesContext) {
  fixtures::FixtureDir dir;
  // A regular file stands where a parent directory is needed, so "blocker/sub" cannot be created.
  const auto blocker = dir.write("blocker", "x");
  const std::string bytes(kSpillThreshold, '\0');
  auto v = spill_packed_bytes(as_bytes(bytes), bytes.size(), blocker / "sub", "c", "bool");
  ASSERT_FALSE(v.has_value());
  // Only the start is compared, because the reason after the colon is not fixed by this test.
  EXPECT_TRUE(v.error().message.starts_with("creating the spill directory '" +
                                            (blocker / "sub").string() + "': "))
      << v.error().message;
}

TEST(ColumnErrors, Texts) {
  const struct {
    const char* name;
    IoError error;
    const char* expected;
  } cases[] = {
      {"corrupt", corrupt_string_column_error("T", "str_col[0]", "bad"),
       "columns.bin string column 'T.str_col[0]' is corrupt: bad (refusing to load \u2014 rebuild "
       "the graph or restore the file from backup)"},
      {"region", region_overflow_error("T", "__id__", "data"),
       "columns.bin string column 'T.__id__' is corrupt: data region overflows usize (refusing to "
       "load \u2014 rebuild the graph or restore the file from backup)"},
      {"section", section_offset_overflow_error("columns:T"), "columns:T section offset overflow"},
      {"name", invalid_column_name_error("x"), "invalid column name: x"},
      {"truncated", packed_column_truncated_error("c"), "packed column 'c' is truncated"},
      {"tag", invalid_type_tag_error("y"), "invalid type tag: y"},
  };
  // The trace names the failing row. A region overflow is reported as a corrupt column, with "data
  // region overflows usize" in the place of the reason.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.kind, IoErrorKind::InvalidData);
    EXPECT_EQ(c.error.message, c.expected);
  }
}

}  // namespace
}  // namespace spill_tests
}  // namespace tarnel::engine
