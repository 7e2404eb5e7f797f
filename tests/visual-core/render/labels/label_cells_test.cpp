/*
 * Checks whether a span of rows in one column meets an occupied cell, with both ends of the span
 * included.
 */
#include "visual-core/render/labels/label_cells.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnel::visual {
namespace label_cells_tests {
namespace {

TEST(LabelCellsOccupied, TestsTheRowsOfOneColumn) {
  // Cells are (column, row) pairs. In column 3 the rows -1 and 9 are taken, so rows 0 to 8 are
  // free and 0 to 9 are not.
  const LabelCellSet occupied = {{2, 5}, {3, -1}, {3, 9}, {-4, 0}};
  struct Case {
    std::string name;
    LabelCellSet set;
    std::int64_t column;
    std::int64_t first_row;
    std::int64_t last_row;
    bool expected;
  };
  // A last row below the first is an empty span, so 5 to 4 is free although row 5 is taken.
  const Case cases[] = {
      {"rows 5..4 are none", occupied, 2, 5, 4, false},
      {"one row: the cell itself", occupied, 2, 5, 5, true},
      {"one row: a free cell", occupied, 2, 4, 4, false},
      {"a span ending on an occupied row", occupied, 3, 0, 9, true},
      {"a span between occupied rows", occupied, 3, 0, 8, false},
      {"a span reaching a negative row", occupied, 3, -3, -1, true},
      {"another column's row", occupied, 4, 5, 5, false},
      {"a negative column", occupied, -4, -10, 10, true},
      {"an empty set", {}, 2, 0, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(label_cells_occupied(c.set, c.column, c.first_row, c.last_row), c.expected);
  }
}

}  // namespace
}  // namespace label_cells_tests
}  // namespace tarnel::visual
