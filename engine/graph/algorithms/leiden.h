#pragma once
// Multilevel Leiden-style communities. As Louvain, but after each local-moving pass every
// community is split into its connected parts (refinement: entries of any weight connect), the
// coarser graph is built from those parts, and the next pass starts with each part in the
// community it came from. A level (the partition of the scoped nodes, renumbered by first
// appearance) is recorded whenever it differs from the last one; the run stops when a level
// repeats or when refinement leaves every node a part of its own. Deterministic: no random
// numbers.
//
// The first step of an unscoped mapped or disk graph (pass, refinement, first collapse) reads the
// storage through the `CommunityStorageView` and always records its level. A stop on the deadline
// or the cancel flag inside any pass gives the CALL time-out text and no result. Holds a read scope
// of a disk graph's keep-alive arena for the whole run.

#include <cstdint>
#include <vector>

#include "engine/graph/algorithms/community_graph.h"

namespace tarnel::engine::algorithms {

struct LeidenStep {
  bool stop = false;
  Partition refined;  // the connected part of each node of the current graph, 0..parts-1
  std::uint64_t parts = 0;
  Partition initial;  // per part: its community, where it starts in the next pass
};

// One level on a graph of adjacency.size() nodes. `node_map` gives, per scoped node, the node of
// the current graph holding it; a level that differs from the last of `levels` is appended.
[[nodiscard]] Result<LeidenStep, EngineError> leiden_level_step(
    const CommunityAdjacency& adjacency, double total_weight, const Partition& node_map,
    const Partition* initial, double resolution, std::vector<Partition>& levels,
    const CallDeadline& deadline);

// No entries for an empty scope.
[[nodiscard]] CommunityOutcome community_leiden(const DirGraph& graph,
                                                const CommunityParams& params);

}  // namespace tarnel::engine::algorithms
