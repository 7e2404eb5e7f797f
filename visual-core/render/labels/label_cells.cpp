#include "visual-core/render/labels/label_cells.h"

namespace tarnel::visual {

bool label_cells_occupied(const LabelCellSet& occupied, std::int64_t column, std::int64_t first_row,
                          std::int64_t last_row) {
  if (first_row > last_row) return false;
  // The set is ordered by column, then row: the first occupied cell at or after the first row of
  // the column answers, whatever the span's length.
  const auto at = occupied.lower_bound({column, first_row});
  return at != occupied.end() && at->first == column && at->second <= last_row;
}

}  // namespace tarnel::visual
