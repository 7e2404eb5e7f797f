#pragma once
// Local moving: the pass at the heart of Louvain and Leiden. Nodes are visited in local-index
// order, sweep after sweep; each node moves to the neighbouring community that raises modularity
// most at resolution γ, or stays where it is.
//
// The gain of moving node i from its community `own` to community c is
//   (W[c]/m − γ/(4m²)·k_i·Σ_c) − (W[own]/m − γ/(4m²)·k_i·(Σ_own − k_i)),
// with W the weight from i to each community (self-loops left out), k the strengths, Σ the summed
// strengths of each community and m the total weight counted once per edge: the penalty is
// γ/(4m²), so resolution γ here is textbook modularity at γ/2. Only a gain strictly above 0 moves
// a node; among equal gains the community touched first in the node's scan wins; a NaN gain never
// wins. Moves take effect at once for the nodes after. A pass ends after a sweep without a move or
// after the 100th sweep.
//
// With no node or a total weight of exactly 0 the starting partition comes back at once, without
// a deadline test. Otherwise the deadline and the cancel flag are tested before every sweep; a
// stop gives the CALL time-out text and no partition. Community numbers are returned as they are
// (below the node count), not renumbered.

#include <cstdint>
#include <optional>

#include "engine/graph/algorithms/community_graph.h"
#include "engine/graph/algorithms/community_storage_view.h"

namespace tarnel::engine::algorithms {

inline constexpr std::uint64_t kCommunityPassSweeps = 100;

// Over a graph held as adjacency lists (neighbours ascending). `initial` (copied) must give every
// node a community below the node count; none: every node on its own.
[[nodiscard]] Result<Partition, EngineError> community_pass(const CommunityAdjacency& adjacency,
                                                            double total_weight,
                                                            const Partition* initial,
                                                            const CallDeadline& deadline,
                                                            double resolution);

// Over the storage view, from singletons; a node's edges come out then in, in storage order.
[[nodiscard]] Result<Partition, EngineError> community_pass_storage(
    const CommunityStorageView& view, const CallDeadline& deadline, double resolution);

}  // namespace tarnel::engine::algorithms
