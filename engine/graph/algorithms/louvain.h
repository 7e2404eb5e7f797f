#pragma once
// Multilevel Louvain communities: local moving, then every community collapsed into one node of
// a coarser graph, and again, as long as a pass merges something. The partition of the scoped
// nodes is recorded after the first pass and after every later pass that merged, so levels run
// from finest to coarsest, each with strictly fewer communities, and there is always at least one.
//
// An unscoped mapped or disk graph is read through the `CommunityStorageView` at the first level
// (its pass scans a node's edges out then in, in storage order); every other graph through the
// level-0 `CommunityGraph` (neighbours ascending). The two may break equal gains differently.
//
// A stop on the deadline or the cancel flag inside any pass gives the CALL time-out text and no
// result. Holds a read scope of a disk graph's keep-alive arena for the whole run.

#include "engine/graph/algorithms/community_graph.h"

namespace tarnel::engine::algorithms {

// Whether the first level reads the storage directly: a mapped or disk graph without a scope.
[[nodiscard]] bool community_reads_storage(const DirGraph& graph,
                                           const std::optional<NodeSet>& scope);

// No entries for an empty scope.
[[nodiscard]] CommunityOutcome community_louvain(const DirGraph& graph,
                                                 const CommunityParams& params);

}  // namespace tarnel::engine::algorithms
