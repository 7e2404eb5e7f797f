#pragma once
// Ranked degree groups of the fused MATCH-RETURN aggregate: one plain typed hop grouped by
// properties of one endpoint and counted, whose ORDER BY on the count (and more keys) with a
// literal LIMIT left a `candidate_emit`, e.g.
//
//   MATCH (p:Package)-[:DEPENDS_ON]->() RETURN p.name AS name, count(*) AS deg
//   ORDER BY deg DESC, name LIMIT 10
//
// Each node of the group end counts its edges of the type whose far node passes the far pattern:
// through the whole edge list in one pass when the group end has many nodes (at least one per 64
// edges), else through each node's adjacency. The group items are then read for the nodes that
// count, on the query pool for many nodes; nodes with equal keys (`value_eq`) merge into one group
// under the first such node, in the order of the group end's candidates. The groups at least as
// good as the k-th best count are emitted in that order, each row binding the group variable to
// its first node and holding the items' values, for the ORDER BY and LIMIT that follow.
//
// The shape: one three-element pattern; a directed edge of exactly one type without variable
// length, property map or edge filter; a far node without property map; group items that read
// properties of the group variable; count items of `*`, the far node or the edge, not DISTINCT; no
// HAVING, no DISTINCT count, and under a work budget a graph of no more nodes than it allows (the
// other modes' work estimate, which they refuse before any match). Any other clause is left to
// the other modes.
//
// Failures: the deadline's and cancel flag's texts, the candidate scans' errors and the errors of
// evaluating the group items, passed on unchanged.

#include <optional>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/neighbour_executors.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The clause's candidate rows when it has the shape, else none.
[[nodiscard]] std::optional<RowSetResult> run_fused_degree_groups(
    const CypherExecutor& executor, const Clause::FusedMatchReturnAggregate& clause);

}  // namespace tarnel::engine::cypher
