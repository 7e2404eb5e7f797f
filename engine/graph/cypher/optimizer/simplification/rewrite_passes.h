#pragma once
// The simplifying rewrites that run before push-down, reordering and fusion look at a query. Each
// recognises one shape, rewrites it in place and leaves every other query unchanged; none fails.
//
// - `lower_fixed_var_length_hops`: an anonymous -[*1..1]- or -[*2..2]- edge without filter becomes
//   one or two plain hops, when the pattern then has fewer than three edges.
// - `rewrite_count_bound_var_to_star`: RETURN count(v) of a variable every MATCH row binds counts
//   rows instead (count(*)), keeping the column name "count(v)"; not across WITH or ORDER BY.
// - `fold_or_to_in`: OR chains of equalities of one property become IN lists in every WHERE,
//   FILTER and MATCH predicate.
// - `anchor_element_id`: elementId(v) = constant tests of a MATCH's own WHERE and of the WHERE
//   after it become the clause's node anchors; the tests stay.
// - `fold_pass_through_with`: a WITH that passes variables through unchanged is dropped when
//   nothing after it reads a variable it hides.
// - `narrow_unwind_source`: UNWIND xs AS x lets execution move the list out of the row when
//   nothing after it reads xs.
// - `desugar_multi_match_return_aggregate`: MATCH ... MATCH ... RETURN k, agg AS a groups in a WITH
//   and projects the group keys back under their column names in a new RETURN.
//
// Pure rewrites of a query the calling thread owns.

#include "engine/graph/cypher/optimizer/optimizer.h"

namespace tarnel::engine::cypher {

void lower_fixed_var_length_hops(CypherQuery& query, const OptimizerContext& context);
void rewrite_count_bound_var_to_star(CypherQuery& query, const OptimizerContext& context);
void fold_or_to_in(CypherQuery& query, const OptimizerContext& context);
void anchor_element_id(CypherQuery& query, const OptimizerContext& context);
void fold_pass_through_with(CypherQuery& query, const OptimizerContext& context);
void narrow_unwind_source(CypherQuery& query, const OptimizerContext& context);
void desugar_multi_match_return_aggregate(CypherQuery& query, const OptimizerContext& context);

}  // namespace tarnel::engine::cypher
