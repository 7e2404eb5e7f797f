#pragma once
// The pass `mark_disjoint_fixed_trails`: in a MATCH of one pattern of fixed-length relationships
// whose types are pairwise distinct, no relationship can be matched twice within a row, so the
// matcher need not track the relationships a row already uses; every relationship of the pattern
// gets `needs_path_info` cleared. A variable-length or untyped relationship, a repeated type name,
// a second pattern or a path assignment leaves the clause alone.

#include "engine/graph/cypher/optimizer/optimizer.h"

namespace tarnel::engine::cypher {

void mark_disjoint_fixed_trails(CypherQuery& query, const OptimizerContext& context);

}  // namespace tarnel::engine::cypher
