#pragma once
// Weakly connected components of the scoped graph (`TypeScope`): edge direction is ignored, an
// edge counts when its connection type is in the key list (when one is given) and both its
// endpoints are scoped. Union-find by rank with path halving over one scan of the live edges
// (deadline test every 2^20 live edges; a stop returns the CALL time-out text).
//
// Components come largest first; components of equal size are ordered by their smallest node
// index, so runs repeat. Within a component nodes keep scoped-list order. The graph is only read;
// a read scope of a disk graph's keep-alive arena is held for the whole run.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/call_deadline.h"
#include "engine/base/result.h"
#include "engine/graph/algorithms/algorithm_scope.h"

namespace tarnel::engine::algorithms {

using Component = std::vector<std::uint32_t>;  // node indices

// The members of every component one after the other, in the order above, and beside each its
// component's position: what the component list holds, without a list per component.
struct ComponentMembers {
  LargeVector<std::uint32_t> nodes;
  LargeVector<std::uint32_t> positions;
};

// Empty for an empty scope, without scanning edges.
[[nodiscard]] Result<ComponentMembers, std::string> graph_component_members(
    const DirGraph& graph, const TypeScope& scope, const CallDeadline& deadline);

// The same components as lists.
[[nodiscard]] Result<std::vector<Component>, std::string> graph_connected_components(
    const DirGraph& graph, const TypeScope& scope, const CallDeadline& deadline);

}  // namespace tarnel::engine::algorithms
