#pragma once
// Triangles, transitivity and the local clustering coefficient of the undirected scoped graph
// (`TypeScope`), over the scan-order neighbour lists kept with the graph
// (`kept_scan_order_adjacency`, shared with k-core): direction ignored, self-loops dropped,
// parallel edges counted once.
//
// The links among each node's neighbours (the triangles through it) are counted in one pass:
// every link is oriented from its end lower in (degree, local index) order, and each triangle is
// found once from its lowest corner, through the oriented links of that corner and of the next.
// Triangles are the sum of the per-node counts divided by three; transitivity is that sum over the
// connected triples (0 without any). A node's coefficient is 2e / (k(k − 1)) over its k neighbours
// and the e links among them (0 for k ≤ 1).
//
// From 4,096 scoped nodes the counting pass runs on the query pool when it has more than one
// thread, each worker counting into its own array; the counts are sums of integers, so they do not
// depend on the pool.
//
// The deadline and the cancel flag are tested in the edge walk that builds lists not kept yet
// and, in the counting pass, before node 0 and every 65,536 nodes (on the pool: before every range
// of 1,024 nodes); a stop returns the CALL time-out text. The graph is only read; a read scope of
// a disk graph's keep-alive arena is held for the whole run.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/call_deadline.h"
#include "engine/base/result.h"
#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/algorithms/large_vector.h"
#include "engine/graph/algorithms/node_scores.h"

namespace tarnel::engine::algorithms {

struct TriangleCount {
  std::uint64_t triangles = 0;
  double transitivity = 0.0;

  friend bool operator==(const TriangleCount&, const TriangleCount&) = default;
};

// Zero and 0.0 for an empty scope.
[[nodiscard]] Result<TriangleCount, std::string> graph_triangle_count(const DirGraph& graph,
                                                                      const TypeScope& scope,
                                                                      const CallDeadline& deadline);

// (node, coefficient) for every scoped node, in scoped-list order, in a large array (a call's
// fresh pages, large_vector.h).
[[nodiscard]] Result<LargeVector<NodeScore>, std::string> graph_local_clustering_coefficient(
    const DirGraph& graph, const TypeScope& scope, const CallDeadline& deadline);

}  // namespace tarnel::engine::algorithms
