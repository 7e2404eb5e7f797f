#pragma once
// The fused count clauses: whole-graph counts (all nodes, all edges, per node type, per edge
// type, one node type, a union of node types, one edge type, the edges of one node) answered
// from the counters and indexes the graph keeps, without building a match. The input rows are
// dropped; each clause makes its rows from scratch.
//
// Before its rows are built each clause tests an estimate against the query's `max_work_units`
// (clause_dispatch.h): the graph's node or edge total, or, for the typed, union and anchored
// counts, the count itself (computed first). Only an undirected typed edge count walks every
// edge, once, to find the self-loops that it must not count twice.
//
// Failures: the estimate check's text; "edge count exceeds Cypher integer range" for an edge
// total an Int64 cannot hold; the edge-type statistics' error; the anchored walk's time-out.
//
// Thread safety: runs on the query's thread and only reads the graph.

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/neighbour_executors.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// None when `clause` is not one of the eight count clauses.
[[nodiscard]] std::optional<RowSetResult> run_fused_count_clause(CypherExecutor& executor,
                                                                 const Clause& clause);

}  // namespace tarnel::engine::cypher
