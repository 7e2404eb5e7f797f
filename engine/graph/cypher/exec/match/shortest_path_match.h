#pragma once
// The rows of a MATCH whose first path assignment is p = shortestPath(...) or
// p = allShortestPaths(...): the searches between the pattern's two end nodes and the paths they
// find, bound as rows.
//
// The MATCH clause calls this for that assignment only. Each incoming row keeps its bindings and
// forms its own (start, end) pairs: an end the row binds stays fixed, an unbound end ranges over
// its node pattern's candidates, whose conditions read the row's values ({name: t}, {name: x.p});
// without incoming rows the pairs come from the candidates alone.
// The total pair count is checked against the work budget before any search runs. Every produced
// row carries the row's bindings, the end patterns' variables and the path variable.
// What follows is the MATCH clause's: a handed-over WHERE, the clause's other patterns, its other
// path variables and the final row check.
//
// The searches ignore the hop bounds written on the edge: a path is found however long it is; a
// minimum of 0 hops only lets equal ends give a zero-length path. A search that runs out of time
// or is cancelled ends the clause with the query's time-out or cancellation text.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "engine/graph/values/shortest_paths.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// Requires: `assignment` is the first entry of `clause.path_assignments` and is a shortest-path
// assignment. The incoming rows are consumed; their column names are moved to the result.
[[nodiscard]] Result<RowSet, EngineError> execute_shortest_path_match(
    CypherExecutor& executor, const MatchClause& clause, const PathAssignment& assignment,
    RowSet incoming);

// One shortest path from `start` to `end` under the options (type names turned into keys), or
// none.
[[nodiscard]] Result<std::optional<std::vector<std::uint32_t>>, EngineError> find_shortest_path(
    const DirGraph& graph, std::uint32_t start, std::uint32_t end,
    const ShortestPathOptions& options);

// The number of (start, end) pairs of candidate lists given as (start count, end count) per row:
// the sum of the products, or "Query row count overflow while executing shortestPath".
[[nodiscard]] Result<std::uint64_t, std::string> shortest_path_pair_count(
    std::span<const std::pair<std::uint64_t, std::uint64_t>> per_row);

// The row of one found path: a copy of `row` (or an empty row), the end patterns' variables bound
// to `start` and `end`, and `variable` bound to the path (steps, hops, start).
[[nodiscard]] ResultRow build_shortest_path_row(const ResultRow* row,
                                                const NodePattern& start_pattern,
                                                const NodePattern& end_pattern, std::uint32_t start,
                                                std::uint32_t end, const std::string& variable,
                                                std::uint64_t hops, std::vector<PathStep> steps);

}  // namespace tarnel::engine::cypher
