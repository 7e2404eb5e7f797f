#pragma once
// The push-down passes: they move work from the clauses after a MATCH into the MATCH, so that the
// matcher filters, stops or deduplicates while it expands instead of afterwards. Each recognises
// one shape, rewrites it in place and leaves every other query unchanged; none fails.
//
// - `push_where_into_match` (run twice): the WHERE conjuncts that constrain one node property
//   become property conditions of the node pattern; the WHERE keeps what is left.
// - `extract_pushable_rel_predicates`: the WHERE conjuncts that test one named relationship
//   become the edge's filter; a WHERE with nothing left disappears.
// - `push_limit_into_match`: MATCH [WHERE] RETURN ... LIMIT n at the start of a query becomes the
//   MATCH's `limit_hint`. With a WHERE between them the matcher must count rows that passed the
//   WHERE, which it does only when it runs the WHERE with the first clause from no rows: not in a
//   PROFILE run and not in a CALL { } body, where the shape is left alone.
// - `push_limit_into_aggregate`: a grouping RETURN or WITH followed by LIMIT n keeps n groups.
// - `push_limit_into_unwind`: UNWIND followed by LIMIT n, with at most a SKIP m and WITHs that
//   only pass or rename variables between them, makes no more than m + n rows.
// - `push_distinct_into_match`: RETURN DISTINCT v, or distinct aggregates of one node, let the
//   matcher skip repeated nodes of v.
//
// Pure rewrites of a query the calling thread owns; they read the parameters only.

#include "engine/graph/cypher/optimizer/optimizer.h"

namespace tarnel::engine::cypher {

void push_where_into_match(CypherQuery& query, const OptimizerContext& context);
void extract_pushable_rel_predicates(CypherQuery& query, const OptimizerContext& context);
void push_limit_into_match(CypherQuery& query, const OptimizerContext& context);
void push_limit_into_aggregate(CypherQuery& query, const OptimizerContext& context);
void push_limit_into_unwind(CypherQuery& query, const OptimizerContext& context);
void push_distinct_into_match(CypherQuery& query, const OptimizerContext& context);

}  // namespace tarnel::engine::cypher
