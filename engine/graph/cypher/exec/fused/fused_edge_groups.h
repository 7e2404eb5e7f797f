#pragma once
// Grouped aggregates over one typed hop, answered from the edges without a row per match:
//
//   MATCH (a:A)-[e:T]->(b[:B]) RETURN <keys>, <aggregates>            (also <-, and WITH)
//   MATCH (a:A)-[:T]->(b) WITH a, collect(b.p) AS l RETURN ..., size(l) ...
//
// The query's first two clauses qualify when the MATCH is one pattern of one hop of one named
// connection type in one direction, its start node a plain typed node (no property map, no further
// or alternative labels), its far node without property map or further labels, its edge without
// conditions or variable length, no two elements sharing a name, and no hint, anchor or WHERE on
// the MATCH; and when the RETURN or WITH (not DISTINCT, without HAVING or WHERE) has at least one
// key and every item is either a key (`v.p` of a pattern variable, or a bare node variable) or one
// of count(*), count(v), count(v.p), sum(v.p), count(DISTINCT n) of a node variable and
// count(DISTINCT v.p) (the group keeps the distinct nodes or the distinct non-null values under
// `value_eq`). A WITH may also hold `collect(v.p) AS l` or `collect(DISTINCT v.p) AS l` when
// every clause after it is a RETURN, ORDER BY, SKIP, LIMIT or the fused ORDER BY top-k, and reads
// `l` only as `size(l)`: collect skips nulls, so the group counts its non-null (distinct) values
// and `l` holds that many nulls, which `size` answers alike.
//
// The start nodes are the type index's list, in the matcher's order; each one's edges are walked as
// the matcher walks them (its edge cursor, or on a directory the neighbour lists of an anonymous
// edge), the far node's labels tested unless the edge is marked to skip that test. Keys on the
// start node are evaluated once per start node; relationship properties are read in place (the
// edge record, or the directory's stored entry, decoded once per distinct entry); far-node
// properties are evaluated per edge. Groups are kept in the order their first match is met, as
// the materialised aggregation keeps them, and their rows hold what its rows hold: the key values,
// the aggregate values, and the bindings of the key items' variables from the group's first match
// (a WITH keeps only those it projects); a bare node key that no later clause reads whole (only
// its properties, which the node binding answers) holds a reference to the node instead of its
// value. On a graph of 16,384 edge slots or more the start nodes are split into ranges on the
// query pool, whatever the parallel switch (as the matcher's hop expansion), and the ranges'
// tables are merged in range order; a float met by a sum makes the run go again in one range, so
// totals are added in match order. From 512 groups their rows are made on the query pool too.
// On an in-memory or mapped graph, when every key reads the start node, every aggregate only the
// far node, and the start nodes are at most one per 16 edge slots, one parallel scan of the edge
// arrays totals each start node instead of following its edge list (counts and integer sums do
// not depend on the order; a float leaves the answer to the walk); the groups then take the start
// nodes in list order.
//
// Declines (none returned, the general path runs) whenever the shape does not qualify, for a key
// naming the relationship's type, when an evaluation fails, when a sum leaves the 64-bit range,
// when the matches exceed the set `max_work_units` (else the materialisation ceiling), or when
// the collected items would take the query's consumed collection items past that limit: the
// general path then gives its own answer or error. An answer adds the collected items to the
// consumed count, as the general path's collect() does. Fails only with the deadline's or cancel
// flag's text.
//
// Thread safety: runs on the query's thread; the ranges only read the graph.

#include <cstddef>
#include <optional>
#include <span>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/query_result.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The rows the clauses [0, `clauses`) would have left.
struct FusedEdgeGroupsOutput {
  RowSet rows;
  std::size_t clauses = 0;
};

// Requires: the clauses open the query (no incoming rows, no outer bindings).
[[nodiscard]] std::optional<Result<FusedEdgeGroupsOutput, EngineError>> try_fused_edge_groups(
    const CypherExecutor& executor, std::span<const Clause> clauses);

}  // namespace tarnel::engine::cypher
