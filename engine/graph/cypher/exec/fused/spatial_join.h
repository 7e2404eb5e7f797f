#pragma once
// The spatial join: the pairs (container, probe) of two node types where the container's shape
// strictly contains the probe's point, answered through an R-tree of the containers' bounding
// boxes instead of testing every pair.
//
// Containers are the container type's nodes whose geometry is a shape with a bounding box; the
// R-tree is bulk-loaded from their boxes once per execution. Each probe, in the type's node order,
// contributes its location (or the centroid of its geometry); the tree yields the containers
// whose box holds the point, border included, and each passes the exact containment test (a point
// on a container's border is not contained). Rows bind the two variables only; rows of earlier
// probes come first, the rows of one probe in the tree's order. Every pair is charged to the row
// budget ("spatial join") before the remainder predicate filters the rows.
//
// Thread safety: runs on the query's thread; the geometry cache it fills is shared with the run.

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/neighbour_executors.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The join's rows: no columns, no deferred items. The input rows are not read.
[[nodiscard]] RowSetResult execute_spatial_join(CypherExecutor& executor,
                                                const Clause::SpatialJoin& join);

}  // namespace tarnel::engine::cypher
