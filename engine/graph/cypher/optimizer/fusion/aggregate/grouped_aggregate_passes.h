#pragma once
// The grouped-aggregate fusions: passes that recognise grouping queries whose groups execution can
// count or aggregate while matching, without building one row per match, and put one fused clause
// in place of the clauses they cover (the new clause takes the position of the first of them).
//
// - `fuse_optional_match_aggregate`: OPTIONAL MATCH (one pattern, no WHERE of its own) followed by
//   a WITH or RETURN that groups by outer variables and counts only the new variables becomes a
//   `FusedOptionalMatchAggregate`; a RETURN travels as a WITH whose WHERE is its HAVING.
// - `fuse_match_return_aggregate`: a leading MATCH of one one- or two-hop pattern with a RETURN
//   that groups by one endpoint and counts rows, the first edge or the other endpoint becomes a
//   `FusedMatchReturnAggregate`; an ORDER BY on a count item with a literal LIMIT after it becomes
//   the clause's `top_k` (one ORDER BY item: both clauses go) or `candidate_emit` (both stay).
// - `fuse_match_with_aggregate`: a leading MATCH, optionally joined on an endpoint to a second
//   one-hop MATCH, with a WITH that groups by a node and counts becomes a
//   `FusedMatchWithAggregate`.
// - `fuse_match_with_aggregate_top_k`: such a clause followed by RETURN, ORDER BY its count and a
//   literal LIMIT gets that limit as its `top_k`, when nothing filters the groups in between.
// - `fuse_node_scan_aggregate`: a leading MATCH of one node (and its WHERE) with a RETURN whose
//   aggregates are plain count, sum, avg, min, max or collect calls becomes a
//   `FusedNodeScanAggregate`; a grouping WITH whose keys are not bare variables fuses the same
//   way, followed by a WITH that passes its columns through and keeps its WHERE; so does a RETURN
//   DISTINCT of values without aggregates; and so does a WITH that only computes the values an
//   aggregating RETURN reads, once written into that RETURN (inline_with_aggregate.h). The body
//   of a CALL { } that imports is left unfused (it starts from the imported row, the fused scan
//   from none). A `WITH n ORDER BY n.p, ...` of the scanned node's properties between the MATCH
//   and such an aggregation becomes the clause's `input_order`; an aggregate item may also be a
//   collect(x)[a..b] with integer literal bounds of at least 0 (bounded_collect.h).
//
// A query outside the recognised shapes is left unchanged; no pass fails. Pure rewrites of a query
// the calling thread owns; the graph and the parameters are only read.

#include "engine/graph/cypher/optimizer/optimizer.h"

namespace tarnel::engine::cypher {

void fuse_optional_match_aggregate(CypherQuery& query, const OptimizerContext& context);
void fuse_match_return_aggregate(CypherQuery& query, const OptimizerContext& context);
void fuse_match_with_aggregate(CypherQuery& query, const OptimizerContext& context);
void fuse_match_with_aggregate_top_k(CypherQuery& query, const OptimizerContext& context);
void fuse_node_scan_aggregate(CypherQuery& query, const OptimizerContext& context);

}  // namespace tarnel::engine::cypher
