#pragma once
// EXISTS { pattern, ... WHERE condition }: whether the row can be extended by at least one match
// of the patterns that satisfies the condition. The answer is True or False, never Unknown.
//
// A single hop between two nodes the row binds, (a)-[:T]->(b) with no WHERE, no edge conditions
// and bare end nodes, is answered by the edge test of edge_between.h, which walks the shorter of
// a's and b's lists. A single hop anchored at one node the row binds, (a)-[:T]->(b {k: v}), is
// answered by walking the anchor's relationships and testing each peer's labels and equality or IN
// conditions, stopping at the first peer that qualifies (and, with a WHERE, satisfies it; a WHERE
// error ends the predicate). Every other shape runs the pattern matcher per pattern, under the
// query's work budget or else the safety ceiling as "EXISTS subquery expansion", and joins the
// matches into working rows (subquery_matches.h); the WHERE is then tried on each row in turn.
// There a row whose WHERE fails with a row-data error (a division by zero, say) is skipped, while
// an input error (input_error.h: an invalid regular expression, a missing parameter, ...) ends the
// predicate with that error, as it would on the single-hop path and in a row filter.
//
// Thread safety: re-entrant; reads the graph and the row only.

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "engine/graph/cypher/exec/result_row.h"
#include "engine/graph/cypher/values/tri_bool.h"

namespace tarnel::engine::cypher {

// `evaluate_exists` is declared with the predicate evaluator that calls it (evaluate_predicate.h).

}  // namespace tarnel::engine::cypher
