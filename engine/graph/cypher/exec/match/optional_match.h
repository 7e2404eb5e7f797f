#pragma once
// OPTIONAL MATCH: every incoming row leaves as the rows in which all of the clause's patterns match
// consistently with it and the clause's own WHERE holds, or, when there are none, as itself with
// each variable the patterns introduce (path variables included) set to Null. No incoming row is
// dropped.
//
// With incoming rows the patterns are matched one after another per row through the pattern
// matcher (no indexed join, no distinct-node hint, no `limit_hint`); path variables are bound as
// their pattern is joined, and a clause led by a shortest-path assignment runs as MATCH over that
// one row. Without incoming rows the clause runs as MATCH, then its WHERE, then yields one all-Null
// row when nothing is left.
//
// Budget: each matcher run may return at most `max_work_units` matches ("OPTIONAL MATCH
// expansion"), and the rows produced, Null rows included, count as "OPTIONAL MATCH" rows.
//
// Runs on the clause's thread; only the pattern matcher may use the query pool.

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/query_result.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The incoming rows are consumed; their columns are moved to the result.
[[nodiscard]] Result<RowSet, EngineError> execute_optional_match(CypherExecutor& executor,
                                                                 const MatchClause& clause,
                                                                 RowSet incoming);

}  // namespace tarnel::engine::cypher
