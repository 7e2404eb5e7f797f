/*
 * Checks the list of type names that record_column_value_types collects from one column of a
 * table. Names come in row order with repeats kept, and cells without a typed value are skipped.
 */
#include "visual-core/records/record_column_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::visual {
namespace record_column_types_tests {
namespace {

using Types = std::vector<std::string_view>;

// Digits are passed as text, the form in which the typed value takes its integer.
RecordCell int_cell(std::string digits) { return RecordCell::value(TypedValue::int64(digits)); }

TEST(RecordColumnValueTypes, NamesTheTypeOfEachTypedCell) {
  // The last row has one cell, so column 1 must cope with rows of unequal length.
  const std::vector<std::vector<RecordCell>> rows = {
      {RecordCell::missing(), int_cell("1")},
      {RecordCell::value(TypedValue::string("a")), int_cell("2")},
      {RecordCell::unavailable("non-finite or graph-reference value"), RecordCell::null()},
      {RecordCell::value(TypedValue::list({})), int_cell("3")},
      {RecordCell::value(TypedValue::null()),
       RecordCell::truncated("65 items", "collection exceeds 64 entries")},
      {RecordCell::null()},
  };
  struct Case {
    std::string name;
    std::size_t column;
    Types expected;
  };
  // Column 0 yields null twice, once from a typed null and once from a null cell. In column 1 the
  // truncated cell and the short last row add nothing, which leaves four names from six rows.
  const std::vector<Case> cases = {
      {"three integers, a null and a truncated cell", 1, {"int64", "int64", "null", "int64"}},
      {"missing and unavailable cells give nothing", 0, {"string", "list", "null", "null"}},
      {"a column no row has", 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(record_column_value_types(rows, c.column), c.expected);
  }
}

// One row per kind fixes the exact spelling, such as unique-id with a hyphen.
TEST(RecordColumnValueTypes, EveryTypedValueSpelling) {
  std::vector<std::vector<RecordCell>> rows;
  for (const TypedValue& v :
       {TypedValue::unique_id("1"), TypedValue::int64("1"), TypedValue::float64(1),
        TypedValue::string(""), TypedValue::boolean(true), TypedValue::date("2024-01-01"),
        TypedValue::timestamp("2024-01-01 00:00:00"), TypedValue::point(0, 0),
        TypedValue::duration(0, 0, "0"), TypedValue::null(), TypedValue::list({}),
        TypedValue::map({})}) {
    rows.push_back({RecordCell::value(v)});
  }
  EXPECT_EQ(record_column_value_types(rows, 0),
            (Types{"unique-id", "int64", "float64", "string", "boolean", "date", "timestamp",
                   "point", "duration", "null", "list", "map"}));
}

}  // namespace
}  // namespace record_column_types_tests
}  // namespace tarnel::visual
