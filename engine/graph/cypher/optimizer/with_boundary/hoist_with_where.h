#pragma once
// The pass `hoist_with_where`: MATCH ... WITH items WHERE p becomes MATCH ... WHERE p WITH items
// when p only filters on variables the MATCH side binds and the WITH passes through unchanged, so
// that the push-down passes see the WHERE right after its MATCH.
//
// The WITH must not be DISTINCT, aggregate (in its items or its WHERE) or carry a group-limit
// hint; every WHERE variable must be bound by the clauses up to the MATCH and be an output of the
// WITH (or the WITH has a `*` item); and no WITH item may give a WHERE variable another value
// (WITH n.name AS n WHERE n = 'x' tests the projected text, not the node). OPTIONAL MATCH is
// never hoisted over: its WHERE decides which rows become nulls.

#include <cstddef>
#include <vector>

#include "engine/graph/cypher/optimizer/optimizer.h"

namespace tarnel::engine::cypher {

// Whether the WHERE of the WITH at `match_index` + 1 may move in front of it.
[[nodiscard]] bool hoistable(const std::vector<Clause>& clauses, std::size_t match_index);

void hoist_with_where(CypherQuery& query, const OptimizerContext& context);

}  // namespace tarnel::engine::cypher
