#pragma once
// The count fusions: a query that only counts the matches of one node or of one relationship hop
// becomes one fused count clause, answered from the graph's counters, type index and adjacency
// without building a row per match.
//
// - `fuse_anchored_edge_count`: MATCH ({id: 42})-[:T]->(b) RETURN count(b) counts the
//   relationships of the one node holding that id. The anchor is resolved while planning, so the
//   plan holds a node index of the graph it was planned against. The unfused pattern matches the
//   id in every node type, so the count is fused only when exactly one type holds it.
// - `fuse_count_short_circuits`: MATCH (n) RETURN count(*), counts per node type, of one label or
//   a union of labels; MATCH ()-[r]->() RETURN count(r), counts per relationship type, and counts
//   of one relationship type whose end nodes are unconstrained or implied by the type's recorded
//   endpoint types. Constants written beside a single count (RETURN 'd' AS t, count(r) AS n) are
//   added by a RETURN behind the fused count, after a WHERE that drops a zero count (constants
//   group, and no match makes no group).
//
// Both look only at the first two clauses (MATCH, RETURN) and put the fused clause in their place;
// later clauses stay after it. Neither fails; any other query is left unchanged.
//
// Thread safety: rewrites a query the calling thread owns; reads the graph (its id indexes may be
// built on first use).

#include <optional>

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/optimizer/optimizer.h"

namespace tarnel::engine::cypher {

void fuse_anchored_edge_count(CypherQuery& query, const OptimizerContext& context);
void fuse_count_short_circuits(CypherQuery& query, const OptimizerContext& context);

// The id of a node written ({id: literal}): no variable, no label, one `Equals` condition on id.
[[nodiscard]] std::optional<Value> anchor_id_literal(const NodePattern& node);

}  // namespace tarnel::engine::cypher
