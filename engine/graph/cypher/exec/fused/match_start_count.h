#pragma once
// count(*) of a query that is one MATCH and its count: `MATCH <pattern> [WHERE ...] RETURN
// count(*)`, answered from the number of the pattern's matches without making a row for any.
//
// The general path makes one row per match and counts the rows; here the matcher counts the
// results of its last hop instead (matcher.h). The two agree whenever every match becomes exactly
// one row, which is what the shape asks: the clause has one pattern and no path variable, no limit
// or distinct-node hint; the WHERE, when there is one, consists only of edge
// tests between two of the pattern's nodes (pair_edge_filter.h), which the matcher answers; the
// RETURN is the query's last clause and projects count(*) alone (not DISTINCT, no HAVING, no
// group limit).
//
// Limits: the count is checked against what the general path would have held. Above the query's
// `max_work_units` (without one, above the safety ceiling) nothing is answered here, so the
// general path runs and fails with its own text; the deadline and the cancel flag are the
// matcher's. The one row is the caller's to check against the budget, as the RETURN's.
//
// A MATCH or OPTIONAL MATCH that continues from earlier rows and is only counted (`MATCH ...
// OPTIONAL MATCH <pattern> RETURN count(x), count(*)`, x a variable of the pattern) is counted
// from its pattern's far end when the general path would walk it from there: the matches per node
// that the rows bind, summed over the rows, an OPTIONAL MATCH's row without a match counting once
// in count(*) and not in count(x).
//
// Thread safety: as the matcher; the count may run its last hop on the query pool.

#include <optional>
#include <span>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/neighbour_executors.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The one-row result of `clauses` (the first a MATCH, then its WHERE when `predicate` is the
// WHERE's folded condition, then the RETURN), or none when the clauses are not of the shape or the
// count is over a limit.
[[nodiscard]] std::optional<RowSetResult> count_match_start(const CypherExecutor& executor,
                                                            std::span<const Clause> clauses,
                                                            const Predicate* predicate);

// The one-row result of `clauses` (a MATCH or OPTIONAL MATCH that continues from `incoming`, the
// rows of the clauses before it; a WHERE only when the pattern already says it; then a RETURN of
// count(*) and counts of the pattern's own variables), counted from the pattern's far end
// (bound_start_join.h); none when the clauses are not of the shape, the far-end walk does not
// apply, or the rows are more than the general path may hold.
[[nodiscard]] std::optional<RowSetResult> count_continued_match(
    const CypherExecutor& executor, std::span<const Clause> clauses,
    std::span<const ResultRow> incoming);

}  // namespace tarnel::engine::cypher
