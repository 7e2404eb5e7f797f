/*
 * Answers every call with an execution error, without looking at the clause, the path assignment
 * or the incoming rows.
 */
#include "engine/graph/cypher/exec/shortest_path_match.h"

namespace tarnel::engine::cypher {

Result<RowSet, EngineError> execute_shortest_path_match(CypherExecutor&, const MatchClause&,
                                                        const PathAssignment&, RowSet) {
  return std::unexpected(EngineError::execution("internal: shortestPath is not available yet"));
}

}  // namespace tarnel::engine::cypher
