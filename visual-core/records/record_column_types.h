#pragma once
// The value types of one column of a records page: for each row, the "type" spelling of the
// cell's typed value ("int64", "string", ...) or "null" for a null cell; missing, unavailable and
// truncated cells carry no type and give nothing. The records page gathers these names to describe
// the column. Pure.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "visual-core/model/record_cell.h"

namespace tarnel::visual {

// The type name a cell gives its column, if any.
[[nodiscard]] std::optional<std::string_view> record_cell_column_type(const RecordCell& cell);

// One type name per row, in row order, for the cell at `column` of each row; rows whose cell
// carries no type (or that have no such column) give none.
[[nodiscard]] std::vector<std::string_view> record_column_value_types(
    std::span<const std::vector<RecordCell>> rows, std::size_t column);

}  // namespace tarnel::visual
