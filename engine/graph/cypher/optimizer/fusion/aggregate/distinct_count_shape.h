#pragma once
// The distinct-count shape of the fused MATCH-RETURN aggregate: a leading MATCH of one chain
// pattern (n0)-[:T1]-(n1)...-[:Tk]-(nk) of one to four plain hops, optionally filtered by a WHERE,
// whose RETURN holds only count(DISTINCT v) and count(DISTINCT v.p) items of the chain's node
// variables and, over one hop only, beside at least one of them, count(*) and count(v) items, e.g.
//
//   MATCH (p:Package)-[:DEPENDS_ON]->(d:Package) RETURN count(DISTINCT d), count(DISTINCT
//   d.section)
//   MATCH (p:Package)-[:MAINTAINED_BY]->(m:Maintainer) RETURN count(DISTINCT m), count(*)
//
// Such a query is answered by marking, per chain position, the nodes that lie on at least one
// match, without a row per match.
//
// The chain: every edge directed, of exactly one connection type, without variable length, property
// map, edge filter or parameter type, and the hops' types pairwise different (so no match can use
// one edge twice); no variable is repeated; node patterns may carry labels and property maps but no
// parameter labels; no path assignment, node anchor or limit hint. The WHERE is an AND of parts
// that each read exactly one node variable of the chain through property reads, literals,
// parameters, arithmetic, comparisons, string and list tests and deterministic function calls.
//
// `fuse_distinct_counts` (run inside the `fuse_match_return_aggregate` pass) puts one
// `FusedMatchReturnAggregate` with `distinct_count` set in place of such a MATCH, its WHERE (moved
// into the fused clause's `match_clause.where_clause`) and the RETURN, at the start of a query that
// imports nothing. Pure functions.

#include <optional>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/optimizer/optimizer.h"

namespace tarnel::engine::cypher {

// Whether a condition reads nothing but the values of the nodes its variables stand for:
// property reads, literals, parameters, arithmetic, comparisons, string and list tests, label
// tests and deterministic function calls (no aggregate, subquery or random number), so that it
// holds alike on every row that binds its variables to the same nodes.
[[nodiscard]] bool node_predicate(const Predicate& predicate);

// Whether the MATCH, its WHERE (nullptr: none) and the RETURN have the distinct-count shape.
[[nodiscard]] bool distinct_counts_fit(const MatchClause& match, const Predicate* where,
                                       const ReturnClause& ret);

// Whether a relationship pattern is one directed hop of one connection type, with no properties,
// filter or type parameters.
[[nodiscard]] bool plain_directed_hop(const EdgePattern& edge);

// The AND parts of a predicate, left to right.
void split_and_parts(const Predicate& predicate, std::vector<const Predicate*>& parts);

// The one variable an AND part reads, when it reads exactly one.
[[nodiscard]] std::optional<std::string> part_variable(const Predicate& part);

void fuse_distinct_counts(CypherQuery& query, const OptimizerContext& context);

}  // namespace tarnel::engine::cypher
