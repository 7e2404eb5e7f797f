#pragma once
// The output of a fused clause that answers with one count (all nodes, all relationships, one node
// type, a union of node types, one relationship type, the relationships of one node): exactly one
// row holding the count as an Int64 under the clause's column name, whatever rows reached the
// clause. A count beyond the Int64 range is held as the largest Int64.
//
// Pure; never fails.

#include <cstdint>
#include <string>

#include "engine/graph/cypher/exec/query_result.h"

namespace tarnel::engine::cypher {

[[nodiscard]] RowSet single_count_result(const std::string& column, std::uint64_t count);

}  // namespace tarnel::engine::cypher
