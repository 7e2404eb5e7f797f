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
// (cut into edge ranges on the query pool when long), both sides bucketed from it, so the same
// plan serves a memory, a mapped and a directory graph; each corner's label test runs once per
// distinct set of labels, in node ranges on the pool. An intersection marks the source's list by
// peer once for all its driving edges, then scans the target's list when it is at most four times
// as long, else searches it for each of the source list's peers by doubling steps. Rows are those
// of the general matcher, in another order: every variable bound as it binds them, the three
// edges pairwise distinct (self-loops and parallel edges counted as the general matcher counts
// them).
//
// Without a WHERE or limit hint and with at least 2^16 list entries to read, the driving sources
// are cut into ranges of about equal work on the query pool: a first pass counts each range's
// rows, a second makes them in place, so that they come in the order the walk in turn makes them.
// When those rows or their work would pass the budget, the walk in turn runs instead and fails
// where it does.
//
// The shape is taken only when every node pattern tests labels and property conditions that hold
// or fail for a node whatever else the row binds (no parameter, variable or other node's property
// compared; no label parameters), every edge is a single hop of written types without properties,
// filters or type parameters and with a direction, the two patterns name no path, and the clause
// has no element-id anchors. Property conditions are tested once per node on the calling thread
// (a directory graph's reads share one cursor). The handed-over WHERE is applied to each row;
// `limit_hint` stops the rows.
//
// Limits: each driving edge and each row is a work unit against the budget (the safety ceiling
// without one); the deadline and cancel flag are polled every 4,096 steps.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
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

// The rows of such a clause without its WHERE, counted: in total, and per node of one corner in
// the order of each node's first row.
struct TriangleCounts {
  std::uint64_t rows = 0;
  std::vector<std::uint32_t> nodes;
  std::vector<std::uint64_t> counts;  // per entry of `nodes`
};

// The corner (0 to 2) whose node pattern names `variable`, if the clause has the shape.
[[nodiscard]] std::optional<std::size_t> closed_triangle_corner(const MatchClause& clause,
                                                                std::string_view variable);
// Whether a corner or an edge of such a clause names `variable`.
[[nodiscard]] bool closed_triangle_binds(const MatchClause& clause, std::string_view variable);

// The counts of `execute_closed_triangle`'s rows (without a predicate), per node of `corner` when
// one is given. None when the clause has a limit hint, or when the rows or the work would pass
// the budget (without one, the rows the safety ceiling): the rows' own run fails then. The
// deadline's and cancel flag's texts as errors. Requires: closed_triangle_applies(clause).
[[nodiscard]] Result<std::optional<TriangleCounts>, EngineError> count_closed_triangles(
    const CypherExecutor& executor, const MatchClause& clause, std::optional<std::size_t> corner);

}  // namespace tarnel::engine::cypher
