/*
 * Reads one field of one node by taking a property from the graph's storage, or by looking a
 * derived field up in two steps, first its column and then the node within that column.
 */
#include "visual-core/subset/subset_field_cell.h"

#include <string>
#include <utility>

#include "visual-core/query_cells/node_field_cell.h"

namespace tarnel::visual {

const DerivedColumn* derived_column_find(const DerivedColumnValues& derived,
                                         const FieldRef::Derived& field) {
  const auto it = derived.find(DerivedColumnKey{field.calculation_id, field.column});
  return it == derived.end() ? nullptr : &it->second;
}

// Accepts the null of a failed `derived_column_find` as it is, so callers pass the lookup's result
// on unchecked.
RecordCell derived_column_cell(const DerivedColumn* column, std::uint32_t node) {
  if (column == nullptr) return RecordCell::unavailable(std::string(kCalculationUnavailableReason));
  const auto it = column->values.find(node);
  if (it == column->values.end()) {
    return RecordCell::unavailable(std::string(kOutsideCalculationReason));
  }
  if (it->second.type() == TypedValueType::Null) return RecordCell::null();
  return RecordCell::value(it->second);
}

RecordCell subset_field_cell(const engine::DirGraph& graph, const DerivedColumnValues& derived,
                             std::uint32_t node, const FieldRef& field) {
  if (const auto* property = field.as<FieldRef::Property>()) {
    return node_field_cell(graph, node, property->name);
  }
  // `std::get` throws for any other alternative, so a further kind of field reference needs its
  // own branch above.
  return derived_column_cell(
      derived_column_find(derived, std::get<FieldRef::Derived>(field.target)), node);
}

}  // namespace tarnel::visual
