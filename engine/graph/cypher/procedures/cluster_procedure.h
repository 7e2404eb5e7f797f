#pragma once
// CALL cluster: groups the distinct nodes the incoming rows bind, by position or by a vector of
// numeric properties, with DBSCAN or k-means, into one row per clustered node (`node`, `cluster`).
//
// Settings: `method` ("dbscan" or "kmeans", without regard to case), `eps` (0.5; metres in the
// spatial mode), `min_points` (3), `k` (5), `max_iterations` (100), `normalize` (false) and
// `properties` (a list of names, or a list-shaped text). With `properties` the mode is numeric:
// a node counts when every listed property is a Float64, Int64 or UniqueId, and `normalize` scales
// each feature to 0..1. Otherwise the mode is spatial: a node of a type with a spatial
// configuration counts by its latitude and longitude fields (the configured location, else
// "latitude" and "longitude"; Float64, Int64 or a text that reads whole as a number), else by the
// centroid of its configured WKT geometry. Nodes that do not count give no row.
//
// The deadline and cancel flag are tested every 4,096 rows and nodes, inside the clustering and
// once after it. Runs on the query's thread.

#include <span>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

[[nodiscard]] Result<std::vector<ResultRow>, EngineError> execute_cluster_procedure(
    const CypherExecutor& executor, const PropMap& params, std::span<const YieldItem> yield_items,
    const std::vector<ResultRow>& incoming);

}  // namespace tarnel::engine::cypher
