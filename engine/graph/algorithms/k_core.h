#pragma once
// k-core decomposition of the undirected scoped graph (`TypeScope`): each scoped node's coreness,
// the largest k such that the node belongs to a subgraph in which every node has at least k
// neighbours. Edge direction is ignored, self-loops never count and parallel edges count once.
//
// Peeled level by level (each level's nodes found by a scan of the nodes left, each list read
// once when its node goes), linear in nodes plus scoped edges.
// On every backend the neighbour lists are built once from one edge scan (deadline test every
// 2^20 live edges); a stop returns the CALL time-out text. The lists are kept with the graph
// (adjacency_memo.h): a later call on the same scope takes them and scans no edge. The graph is
// only read; a read scope of a disk graph's keep-alive arena is held.

#include <string>
#include <vector>

#include "engine/base/call_deadline.h"
#include "engine/base/result.h"
#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/algorithms/node_scores.h"

namespace tarnel::engine::algorithms {

// (node, coreness) for every scoped node, in scoped-list order; empty for an empty scope.
[[nodiscard]] Result<LargeVector<NodeCount>, std::string> graph_k_core(
    const DirGraph& graph, const TypeScope& scope, const CallDeadline& deadline);

}  // namespace tarnel::engine::algorithms
