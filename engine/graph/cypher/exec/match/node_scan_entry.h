#pragma once
// The entry of the executor's index-driven node scans: the candidates of one node pattern (its
// type, labels and inline property conditions) under the running query's deadline, cancel flag,
// parameters and parallel switch, with the graph's storage snapshot held for the scan.
//
// Thread safety: runs on the query's thread; a large scan may use the query pool.

#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/match/index_predicates.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The matching nodes in the scan's order, or the scan's error text (index_predicates.h).
[[nodiscard]] NodeCandidates scan_nodes_with_index_predicates(const CypherExecutor& executor,
                                                              const NodePattern& pattern);

}  // namespace tarnel::engine::cypher
