#pragma once
// The RETURN a top-k fusion may take over: one that maps each row to one row (not DISTINCT, no
// HAVING, no item holding an aggregate, no window item), so that the n best rows it is given are
// the n best rows it returns.

#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

[[nodiscard]] bool return_maps_rows_one_to_one(const ReturnClause& ret);

}  // namespace tarnel::engine::cypher
