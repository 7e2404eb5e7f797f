#pragma once
// COUNT { pattern, ... WHERE condition }: the number of ways the row can be extended by matches
// of the patterns that satisfy the condition, as an Int64 (0, never Null).
//
// The machinery is that of EXISTS (subquery_matches.h) but every extension is enumerated, so each
// stage that can grow is bounded by the query's `max_work_units` B, or else by the safety ceiling
// of 10,000,000, and names itself when it is exceeded: the matches of one pattern ("COUNT
// subquery pattern", in work units, only against a set budget: the matcher stops after B + 1),
// the joined rows of one pattern ("COUNT subquery join"), the rows passing the WHERE ("COUNT
// subquery WHERE") and the final count ("COUNT subquery"). A count equal to the limit passes.
// The counts are per stage and per evaluation, never added to the query's other counts.
//
// A single pattern without WHERE is counted without building rows: a one-hop pattern from a
// bound node counts the anchor's qualifying relationships (parallel ones separately), except on
// the mapped storage; others count the matches compatible with the row. Relationship uniqueness
// is tracked only when two consecutive relationship-bearing patterns share a group. A WHERE error
// fails the count.
//
// Thread safety: re-entrant; every working row is a copy, the input row is never changed.

#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

// `evaluate_count_subquery` is declared with the evaluator that calls it (evaluate.h).

}  // namespace tarnel::engine::cypher
