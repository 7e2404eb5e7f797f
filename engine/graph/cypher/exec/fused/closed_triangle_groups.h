#pragma once
// Counts over a MATCH that closes a triangle, answered from the triangles without a row each:
//
//   MATCH (a:A)-[:R]->(b:A)-[:R]->(c:A), (a)-[:R]->(c) RETURN count(*)
//   MATCH (a:A)-[:R]->(b:A)-[:R]->(c:A), (a)-[:R]->(c) RETURN a.p AS p, count(*) AS n
//   MATCH (a:A)-[:R]->(b:A)-[:R]->(c:A), (a)-[:R]->(c) WHERE c.q > 1 RETURN count(*)
//
// The query's first clauses qualify when the MATCH has the closed-triangle shape
// (closed_triangle.h) with no limit hint, hint or WHERE of its own, the RETURN (not DISTINCT,
// without HAVING) holds only count(*) or count(v) of a variable the triangle binds (each match
// binds it) and keys `v.p` that all read properties of one corner, and a WHERE between them, when
// there is one, reads only values of one corner's node (`node_predicate`, distinct_count_shape.h),
// the keys' corner if there are keys. The triangles are counted per node of that corner, in the
// order of each node's first row as the closed-triangle step makes its rows; the WHERE is tested
// once per such node and keeps its rows or none; the key items are read once per node as the
// materialised aggregation reads a node's key (a failed read is a null key), and nodes with equal
// keys (`value_eq`) merge into one group, in that order, as that aggregation merges them.
// Each row holds the key values, then the count under every count item's name, and binds the
// corner's variable to the group's first node, as that aggregation's rows do; without keys the
// one row holds the counts. A group limit hint keeps the first groups.
//
// Declines (none returned, the general path runs) when the clauses do not qualify, or when the
// rows or the work of the triangles would pass the budget (without one, when the rows would pass
// the safety ceiling), or when the WHERE fails on a node: the general path then fails with its own
// text. Fails only with the deadline's and cancel flag's texts.
//
// Thread safety: runs on the query's thread; the counting may run on the query pool.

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
struct ClosedTriangleGroups {
  RowSet rows;
  std::size_t clauses = 0;
};

// The rows of the MATCH, WHERE and RETURN at the head of `clauses`, when they qualify.
// Requires: the clauses open the query (no incoming rows, no outer bindings).
[[nodiscard]] std::optional<Result<ClosedTriangleGroups, EngineError>> try_closed_triangle_groups(
    const CypherExecutor& executor, std::span<const Clause> clauses);

}  // namespace tarnel::engine::cypher
