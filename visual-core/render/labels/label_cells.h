#pragma once
// Label placement keeps a grid of the cells that placed labels cover; before a label is placed,
// the cells it would cover in its column are tested. Cells are (column, row) pairs.
//
// Pure; may run on any thread.

#include <cstdint>
#include <set>
#include <utility>

namespace tarnel::visual {

using LabelCell = std::pair<std::int64_t, std::int64_t>;
using LabelCellSet = std::set<LabelCell>;

// True when some row from `first_row` to `last_row` (both included) of `column` is occupied; false
// when `first_row` > `last_row` or the set is empty.
[[nodiscard]] bool label_cells_occupied(const LabelCellSet& occupied, std::int64_t column,
                                        std::int64_t first_row, std::int64_t last_row);

}  // namespace tarnel::visual
