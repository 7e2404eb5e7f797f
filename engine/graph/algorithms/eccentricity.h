#pragma once
// Eccentricity and diameter of the undirected scoped graph (`TypeScope`), over the
// `ScopedAdjacency`: one breadth-first search per scoped node. A node's eccentricity is the
// distance to the farthest node of its own component (other components are ignored, so there is
// no infinite distance); the diameter is the largest eccentricity.
//
// All-pairs work, so scopes above 20,000 nodes are refused, after the adjacency's edge scan (a
// deadline passing during the scan gives the time-out text first). The deadline and the cancel
// flag are tested before source 0 and every 1,024 sources and, within one search, after every
// 1,024 dequeued nodes; a stop returns the CALL time-out text. The graph is only read; a read
// scope of a disk graph's keep-alive arena is held for the whole run.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/call_deadline.h"
#include "engine/base/result.h"
#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/algorithms/node_scores.h"

namespace tarnel::engine::algorithms {

inline constexpr std::size_t kEccentricityNodeCap = 20000;

// "eccentricity/diameter is an all-pairs ..." naming the scoped node count and the cap.
[[nodiscard]] std::string eccentricity_cap_error(std::size_t scoped_nodes);

// (node, eccentricity) for every scoped node, in scoped-list order.
[[nodiscard]] Result<std::vector<NodeCount>, std::string> graph_eccentricity(
    const DirGraph& graph, const TypeScope& scope, const CallDeadline& deadline);

// The largest eccentricity, 0 for an empty scope; the errors of `graph_eccentricity`.
[[nodiscard]] Result<std::uint64_t, std::string> graph_diameter(const DirGraph& graph,
                                                                const TypeScope& scope,
                                                                const CallDeadline& deadline);

}  // namespace tarnel::engine::algorithms
