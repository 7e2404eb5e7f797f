#pragma once
// The neighbour lists that the centrality searches walk, from one scan of the live edges under a
// `SetScope`: an edge is kept when its connection type is in the scope's list (when one is given)
// and, with a node set, both its endpoints are in the set. Lists hold local indices, ascending,
// each once; a self-loop stays in its node's list. The scan makes no deadline test.
//
// Reads only; the caller holds a read scope of a disk graph's keep-alive arena.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/graph/algorithms/algorithm_scope.h"

namespace tarnel::engine::algorithms {

enum class ListOrientation {
  Incoming,    // a kept edge u→v lists u at v
  Undirected,  // a kept edge u→v lists u at v and v at u
};

[[nodiscard]] std::vector<std::vector<std::uint32_t>> scan_set_scope_lists(
    const DirGraph& graph, std::span<const std::uint32_t> nodes, const SetScope& scope,
    ListOrientation orientation);

}  // namespace tarnel::engine::algorithms
