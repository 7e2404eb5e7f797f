#pragma once
// The rows of a MATCH whose first path assignment is p = shortestPath(...) or
// p = allShortestPaths(...): the searches between the pattern's two end nodes and the paths they
// find, bound as rows.
//
// The MATCH clause calls this for that assignment only. Each incoming row keeps its bindings and
// forms its own (start, end) pairs: an end the row binds stays fixed, an unbound end ranges over
// its node pattern's candidates; without incoming rows the pairs come from the candidates alone.
// Every produced row carries the row's bindings, the end patterns' variables and the path variable.
// What follows is the MATCH clause's: a handed-over WHERE, the clause's other patterns, its other
// path variables and the final row check.

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/query_result.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// Requires: `assignment` is the first entry of `clause.path_assignments` and is a shortest-path
// assignment. The incoming rows are consumed; their column names are moved to the result.
[[nodiscard]] Result<RowSet, EngineError> execute_shortest_path_match(
    CypherExecutor& executor, const MatchClause& clause, const PathAssignment& assignment,
    RowSet incoming);

}  // namespace tarnel::engine::cypher
