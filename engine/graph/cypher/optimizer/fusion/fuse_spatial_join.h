#pragma once
// The spatial join fusion: MATCH (a:Area), (p:Place) WHERE contains(a, p) [AND rest] becomes one
// `SpatialJoin` clause, which pairs the nodes of the two types through an R-tree of the
// containers' bounding boxes instead of testing every pair. A second form joins two MATCH clauses,
// MATCH (a:Area) [WHERE q] MATCH (p:Place) WHERE contains(a, centroid(p)), for centroid probes
// only; q and the rest of the joining WHERE become the join's remainder.
//
// The join is produced only when the graph's spatial configuration gives the container type a
// geometry and the probe type a location (point probes) or a geometry (centroid probes), and only
// for node patterns that carry nothing the join would lose: a variable and one primary label.
//
// The join starts from no rows, so it stands only at the very start of a query, and never in a
// CALL { } body that imports variables, whose rows it would drop.
//
// Thread safety: rewrites a query the calling thread owns; reads the graph's configuration.

#include "engine/graph/cypher/optimizer/optimizer.h"

namespace tarnel::engine::cypher {

void fuse_spatial_join(CypherQuery& query, const OptimizerContext& context);

}  // namespace tarnel::engine::cypher
