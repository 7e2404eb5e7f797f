/*
 * Wraps a count that has already been computed into a complete row set: one row with one projected
 * value, and the same column name in the column list, so both must stay in step.
 */
#include "engine/graph/cypher/planner/fusion/count/single_count_result.h"

#include <utility>

#include "engine/graph/cypher/exec/match_clause/fused_count_emit.h"

namespace tarnel::engine::cypher {

RowSet single_count_result(const std::string& column, std::uint64_t count) {
  ResultRow row;
  row.projected = projected_with_capacity(1);
  bindings_insert_value(row.projected, column, fused_count_value(count));
  RowSet out;
  out.rows.push_back(std::move(row));
  out.columns.push_back(column);
  return out;
}

}  // namespace tarnel::engine::cypher
