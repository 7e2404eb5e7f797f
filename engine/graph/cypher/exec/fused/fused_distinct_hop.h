#pragma once
// The distinct-count mode of the fused MATCH-RETURN aggregate (shape: distinct_count_shape.h):
// count(DISTINCT v) and count(DISTINCT v.p) over the matches of a chain of typed hops, and over one
// hop count(*) and count(v) beside them, answered without a row per match.
//
// Every chain position gets the nodes that may stand there: the candidates of its node pattern
// (labels and property map, as a MATCH would scan them) that pass the WHERE parts reading its
// variable, or every node for a position without labels, property map or tests. The walk starts at
// the position with the fewest candidates and follows the hops' typed edges outward (a frontier of
// at least one node per 64 edges toward a position with candidates reads the whole edge list once
// instead of its nodes' adjacency lists), keeping each hop's (left, right) node pairs; a backward
// pass keeps the nodes that reach the chain's far ends, and a forward pass from the start's
// surviving nodes keeps, per position, exactly the nodes that lie on a match. count(DISTINCT v) is
// then the size of v's set, and count(DISTINCT v.p) the number of distinct non-null values
// (`value_eq`) of the expression over that set, as the aggregate counts them. Over one hop every
// kept pair is one match (one edge), so a plain count is the number of pairs. Frontiers, candidate
// tests and value reads of many nodes run on the query pool when the executor's parallel switch is
// on.
//
// The clause then answers exactly as the MATCH, its WHERE and the RETURN would: when a WHERE part
// or a counted value fails to evaluate on some candidate, or under a work budget that the general
// MATCH's matches (counted before the WHERE) might exceed, the three clauses run on the general
// path instead (so its rows and errors are the answer). One hop without a WHERE counts those
// matches exactly; otherwise the walks along the hops' typed edges from the first node pattern's
// candidates bound them.
//
// Failures: the deadline's and cancel flag's texts, the candidate scans' errors, and on the general
// path its own. Thread safety: runs on the query's thread; parallel parts block it until they end.

#include <optional>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/neighbour_executors.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The clause's rows when it has the distinct-count shape, else none (another mode answers).
[[nodiscard]] std::optional<RowSetResult> run_fused_distinct_counts(
    CypherExecutor& executor, const Clause::FusedMatchReturnAggregate& clause);

}  // namespace tarnel::engine::cypher
