#pragma once
// Label propagation communities: every node starts with its own label (its local index) and, in
// sweeps over the nodes in local-index order, takes the label most frequent among its neighbours,
// in place, so later nodes of a sweep see the change. Among equally frequent labels the one met
// first in the node's (ascending) neighbour list wins; the node's current label has no preference.
// Sweeps end when one changes nothing or `max_iterations` have run. No randomness.
//
// Edges are undirected and unweighted; parallel edges and edges both ways count once. An unscoped
// mapped or disk graph asks each node's neighbours from the storage in every sweep (self-loops
// left out); every other graph builds the neighbour lists once, where a self-loop puts the node in
// its own list, so it counts its own label.
//
// The deadline and the cancel flag are tested before every sweep; a stop gives the CALL time-out
// text and no result. Holds a read scope of a disk graph's keep-alive arena for the whole run.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/graph/algorithms/community_graph.h"

namespace tarnel::engine::algorithms {

struct LabelPropagationParams {
  std::optional<std::vector<std::string>> connection_types;  // absent: every type; empty: none
  std::uint64_t max_iterations = 100;
  std::optional<NodeSet> scope;  // absent: the whole graph
  CallDeadline deadline;
};

// One entry per node, labels numbered 0, 1, ... by first appearance; no levels.
[[nodiscard]] CommunityResult label_propagation_result(std::span<const std::uint32_t> nodes,
                                                       const std::vector<std::uint64_t>& labels);

// No entries for an empty scope.
[[nodiscard]] CommunityOutcome community_label_propagation(const DirGraph& graph,
                                                           const LabelPropagationParams& params);

}  // namespace tarnel::engine::algorithms
