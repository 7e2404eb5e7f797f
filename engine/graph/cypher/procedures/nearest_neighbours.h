#pragma once
// `tn_knn`: the k nodes of one node type nearest to a (lat, lon) point, with their geodesic
// distance in metres on the WGS84 ellipsoid, nearest first; among equal distances the higher node
// index comes first.
//
// A node's position comes from its type's spatial configuration: the configured latitude and
// longitude properties when both hold numbers (Float64, Int64 or UniqueId), else the centroid of
// the configured geometry property's WKT text. Nodes without a usable position, and every node of
// a type without a configuration, are left out silently. Every node of the type is measured; there
// is no spatial index on this path.
//
// Read-only, on the query's thread.

#include <span>

#include "engine/graph/cypher/procedures/rule_params.h"
#include "engine/graph/cypher/procedures/rule_row_sink.h"

namespace tarnel::engine::cypher {

[[nodiscard]] RuleStatus rule_tn_knn(const DirGraph& graph, const PropMap& params,
                                     std::span<const YieldItem> yield_items, RuleRowSink& sink);

}  // namespace tarnel::engine::cypher
