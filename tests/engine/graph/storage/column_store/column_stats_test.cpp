/*
 * Checks how distinct_column_values gathers the count, the distinct values and the kind name of a
 * column over chosen rows. Each test builds a small typed column, sets the cap on a fresh
 * ColumnValueStats and passes rows that include cells to be skipped.
 */
#include "engine/graph/storage/column_store/column_stats.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tarnel::engine {
namespace column_stats_tests {
namespace {

TEST(DistinctColumnValues, FloatColumnSkipsNaNAndNulls) {
  Float64Column f;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Row 0 is NaN and row 2 is flagged null, so rows 1 and 3 are counted and their equal 1.5 makes
  // one distinct value.
  f.values = MmapOrVec<double>(std::vector<double>{nan, 1.5, 0.0, 1.5});
  f.nulls = MmapOrVec<std::uint8_t>(std::vector<std::uint8_t>{0, 0, 1, 0});
  TypedColumn c(std::move(f));
  ColumnValueStats stats;
  stats.cap = 10;
  const std::vector<std::uint32_t> rows{0, 1, 2, 3};
  EXPECT_TRUE(distinct_column_values(stats, c, rows));
  EXPECT_EQ(stats.count, 2u);
  EXPECT_EQ(stats.distinct.size(), 1u);
  EXPECT_TRUE(stats.distinct.contains(Value::float64(1.5)));
  EXPECT_EQ(stats.kind_name, "float");
}

TEST(DistinctColumnValues, FullStatisticsOnlyCountPresentRows) {
  Int64Column i;
  i.values = MmapOrVec<std::int64_t>(std::vector<std::int64_t>{1, 2, 3, 0});
  i.nulls = MmapOrVec<std::uint8_t>(std::vector<std::uint8_t>{0, 0, 0, 1});
  TypedColumn c(std::move(i));
  ColumnValueStats stats;
  stats.cap = 1;
  // Row 3 is null and row 9 lies beyond the column, which leaves three values. The cap of 1 limits
  // the distinct set but not the count.
  const std::vector<std::uint32_t> rows{0, 1, 2, 3, 9};
  EXPECT_TRUE(distinct_column_values(stats, c, rows));
  EXPECT_EQ(stats.count, 3u);
  EXPECT_EQ(stats.distinct.size(), 1u);
  EXPECT_EQ(stats.kind_name, "int");

  ColumnValueStats none;
  none.cap = 5;
  const std::vector<std::uint32_t> empty_rows{3, 7};
  EXPECT_FALSE(distinct_column_values(none, c, empty_rows));
}

TEST(DistinctColumnValues, MixedColumnsNameTheFirstKind) {
  TypedColumn m(MixedColumn{{Value::null(), Value::string("a"), Value::int64(1)}});
  ColumnValueStats stats;
  stats.cap = 10;
  // Row 0 is null and row 5 is out of range, so the kind name comes from "a" in row 1, not from
  // the later integer.
  const std::vector<std::uint32_t> rows{0, 1, 2, 5};
  EXPECT_TRUE(distinct_column_values(stats, m, rows));
  EXPECT_EQ(stats.count, 2u);
  EXPECT_EQ(stats.kind_name, "str");
}

}  // namespace
}  // namespace column_stats_tests
}  // namespace tarnel::engine
