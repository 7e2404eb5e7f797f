/*
 * Builds the row by hand, giving its one projected value and the set's column list the same name
 * so that the two agree.
 */
#include "engine/graph/cypher/exec/fused/single_count_result.h"

#include <utility>

#include "engine/graph/cypher/exec/fused/fused_count_emit.h"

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
