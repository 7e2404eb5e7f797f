#pragma once
// A MATCH that closes a triangle: one pattern walks two hops x-y-z and a second pattern joins its
// two ends x and z by a third edge, as in (a)-[:R]->(b)-[:R]->(c), (a)-[:R]->(c) or
// (a)-[:M]->(m)<-[:M]-(b), (a)-[:R]->(b).
//
// Walking the two hops and testing the closing edge per row visits every two-hop path (Σ in·out
// over the middle nodes, a hub squared), and starting at a high-fan-out node visits every pair of
// its neighbours. Here one of the three edges drives: each of its edges binds two corners, and the
// third corner is read off by intersecting the two corners' neighbour lists along the other two
// edges, sorted by neighbour. The driving edge is the one whose intersections read the fewest list
// entries, counted exactly from the lists before the run.
//
// The lists are built for the query from one walk over the graph's edges per connection-type set
// and side, so the same plan serves a memory, a mapped and a directory graph. Rows are those of
// the general matcher, in another order: every variable bound as it binds them, the three edges
// pairwise distinct (self-loops and parallel edges counted as the general matcher counts them).
//
// The shape is taken only when every node pattern tests at most labels (no properties, no label
// parameters), every edge is a single hop of written types without properties, filters or type
// parameters and with a direction, the two patterns name no path, and the clause has no element-id
// anchors. The handed-over WHERE is applied to each row; `limit_hint` stops the rows.
//
// Limits: each driving edge and each row is a work unit against the budget (the safety ceiling
// without one); the deadline and cancel flag are polled every 4,096 steps.

#include <optional>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// Whether a clause that starts its query part has the triangle shape above.
[[nodiscard]] bool closed_triangle_applies(const MatchClause& clause);

// The rows of such a clause; `predicate` is the handed-over WHERE, or nullptr.
// Requires: closed_triangle_applies(clause).
[[nodiscard]] Result<std::vector<ResultRow>, EngineError> execute_closed_triangle(
    const CypherExecutor& executor, const MatchClause& clause, const Predicate* predicate);

}  // namespace tarnel::engine::cypher
