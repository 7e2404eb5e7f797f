#pragma once
// The fused MATCH/WITH aggregate: MATCH (a)<-[:R]-(b) WITH a, count(b) AS n (one hop, grouped by
// one endpoint, counting the other) answered without building a match.
//
// Fast path: a three-element pattern with one plain connection type whose edges point into the
// group node, no property conditions, no further labels, no secondary match and no DISTINCT
// count. The counts per group node come straight from storage: on a disk graph, with a typed
// peer, from one sweep over the edge endpoints (stored, appended and pending edges alike),
// counting the edges of the type whose source has the peer's type; with an untyped peer, from
// the backend's per-node edge counts. With a typed peer, a connection type the graph does not
// know gives no rows. Only nodes of the group pattern's type make rows. Anything else (a typed
// peer outside disk graphs, a backend without per-node counts) takes the general path.
//
// General path: the candidate group nodes are the matches of the group node alone, or, with a
// secondary match, the distinct group nodes of the clause's pattern, whose second-hop matches
// (the secondary match's first pattern) are counted once for every first-hop match that binds
// the node, as the joined rows would hold them. Each candidate's one-hop matches are counted from
// its adjacency (distinct far nodes with a DISTINCT count), on the query pool from 4,096
// candidates. A top-k hint keeps the best groups by count (equal counts in candidate order).
//
// Each group with a count above 0 makes one row: the group variable bound to its node, the key
// items evaluated against that binding and the count under each aggregate item's name; the
// WITH's WHERE filters the rows.
//
// Failures: the "work units" estimate check against the graph's node count; the three shape
// texts ("FusedMatchWithAggregate: expected node pattern", "... no group-by variable found",
// "... group variable not in pattern"); the deadline's, the cancel flag's and the matcher's
// texts.
//
// Thread safety: runs on the query's thread; the general path's counting may use the query pool.

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/neighbour_executors.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The input rows are dropped.
[[nodiscard]] RowSetResult run_fused_match_with_aggregate(
    CypherExecutor& executor, const Clause::FusedMatchWithAggregate& clause);

}  // namespace tarnel::engine::cypher
