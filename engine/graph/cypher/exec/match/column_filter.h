#pragma once
// The column test of a node scan: whether one row of a node type's column store satisfies every
// condition of a prepared `ColumnFilterPlan` (column_filter_plan.h), read straight from the
// columns without materialising the node. Text conditions on a text column compare the bytes in
// place in the column's heap.
//
// The answer is 1 (every condition holds), 0 (some condition fails: a cell without a value fails
// every condition) or 2 (undecided: the plan reads the id or title column while the node's record
// carries an id or title of its own, which wins over the column; the caller then tests every
// condition on the node with `node_matches_property_filter`).
//
// Thread safety: reads only; every scan worker may test rows at once.

#include <cstdint>
#include <optional>

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/exec/match/column_filter_plan.h"
#include "engine/graph/cypher/exec/match/scan_context.h"

namespace tarnel::engine::cypher {

inline constexpr std::uint8_t kColumnNoMatch = 0;
inline constexpr std::uint8_t kColumnMatch = 1;
inline constexpr std::uint8_t kColumnUndecided = 2;

// Requires: `plan.accessors` is present. `record_id` and `record_title` are the kinds of the
// node record's own id and title.
[[nodiscard]] std::uint8_t column_filter_match_node(const ColumnFilterPlan& plan,
                                                    ValueKind record_id, ValueKind record_title,
                                                    std::uint32_t row, const QueryParams* params);

// The accessor's value at the row; none when the column marks it null or the row is out of range.
[[nodiscard]] std::optional<Value> column_cell_value(const ColumnAccessor& accessor,
                                                     std::uint32_t row);

}  // namespace tarnel::engine::cypher
