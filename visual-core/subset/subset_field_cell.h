#pragma once
// The cell of a field for one node, as the subset predicates, records pages and the appearance
// mapping read it. A property is read from storage (`node_field_cell`); a derived field is looked
// up among the frozen calculations' column values:
//
//   no such column               unavailable, "calculation is not available"
//   no value for the node        unavailable, "node is outside the frozen calculation input"
//   the null value               null
//   any other value              that value
//
// Reads only; any number of threads may read one graph.

#include <cstdint>
#include <string_view>

#include "visual-core/model/calculation.h"
#include "visual-core/model/field_ref.h"
#include "visual-core/model/record_cell.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::visual {

inline constexpr std::string_view kCalculationUnavailableReason = "calculation is not available";
inline constexpr std::string_view kOutsideCalculationReason =
    "node is outside the frozen calculation input";

[[nodiscard]] RecordCell subset_field_cell(const engine::DirGraph& graph,
                                           const DerivedColumnValues& derived, std::uint32_t node,
                                           const FieldRef& field);

// The derived-field rule above for a column already looked up (null when there is none), so that a
// caller reading one field of many nodes looks the column up once.
[[nodiscard]] RecordCell derived_column_cell(const DerivedColumn* column, std::uint32_t node);

// The column a derived field names, or null.
[[nodiscard]] const DerivedColumn* derived_column_find(const DerivedColumnValues& derived,
                                                       const FieldRef::Derived& field);

}  // namespace tarnel::visual
