#pragma once
// The reordering passes: they change the order in which the matcher and the predicate evaluator
// work, never which rows a query returns. The estimates come from type counts, indexes and the
// planner statistics the graph has already built (edge counts per relationship type, type
// connectivity); these passes never build statistics.
//
// - `reorder_match_clauses`: a run of consecutive MATCH clauses sharing a variable goes in order of
//   estimated relationship work, or id-anchored clauses first when there is no estimate. A run
//   whose clauses test a variable that another clause of the run binds keeps its order, since the
//   test needs that clause to run first.
// - `reorder_cyclic_pattern_edges`: a cycle (a)-...->(a) of typed anonymous edges is rotated to
//   start and end at its cheapest node when that is more than four times cheaper.
// - `optimize_pattern_start_node`: a pattern is turned round when its last node is more than five
//   times cheaper to start from than its first.
// - `reorder_match_patterns`: the patterns of one MATCH go in order of their start cost.
// - `reorder_predicates_by_cost`: every AND and OR of a WHERE puts its cheaper operand first.
//
// Sorts are stable and comparisons strict, so equal estimates keep the written order.

#include "engine/graph/cypher/optimizer/optimizer.h"

namespace tarnel::engine::cypher {

void reorder_match_clauses(CypherQuery& query, const OptimizerContext& context);
void reorder_cyclic_pattern_edges(CypherQuery& query, const OptimizerContext& context);
void optimize_pattern_start_node(CypherQuery& query, const OptimizerContext& context);
void reorder_match_patterns(CypherQuery& query, const OptimizerContext& context);
void reorder_predicates_by_cost(CypherQuery& query, const OptimizerContext& context);

}  // namespace tarnel::engine::cypher
