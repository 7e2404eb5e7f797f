/*
 * Maps cells to type names: one function decides for a single cell, the other applies it down a
 * column.
 */
#include "visual-core/records/record_column_types.h"

namespace tarnel::visual {

std::optional<std::string_view> record_cell_column_type(const RecordCell& cell) {
  if (const auto* value = cell.as<RecordCell::Value>()) {
    return typed_value_type_name(value->value.type());
  }
  if (cell.state() == RecordCellState::Null) return typed_value_type_name(TypedValueType::Null);
  return std::nullopt;
}

std::vector<std::string_view> record_column_value_types(
    std::span<const std::vector<RecordCell>> rows, std::size_t column) {
  std::vector<std::string_view> types;
  for (const std::vector<RecordCell>& cells : rows) {
    // Rows may differ in length, so the index is checked per row. Repeated types are kept in the
    // result.
    if (column >= cells.size()) continue;
    if (const auto type = record_cell_column_type(cells[column])) types.push_back(*type);
  }
  return types;
}

}  // namespace tarnel::visual
