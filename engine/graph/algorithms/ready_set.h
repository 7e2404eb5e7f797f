#pragma once
// The dependency frontier: an edge n→m makes m a prerequisite of n, and a node is ready when it
// is not done itself and every one of its prerequisites is done. Only outgoing edges are
// followed, of the given connection types when a key list is given; parallel edges repeat a
// prerequisite and a self-loop makes a node its own prerequisite (so it is never ready unless
// done, and then it is skipped).
//
// Candidates: the node lists of the named types concatenated in name order (a type named twice
// lists its nodes twice; an unknown name adds nothing), else every node in index order. The
// deadline and the cancel flag are tested before the first candidate and every 65,536th; a stop
// returns the CALL time-out text. The graph is only read; a read scope of a disk graph's
// keep-alive arena is held for the whole run.

#include <optional>
#include <string>
#include <vector>

#include "engine/base/call_deadline.h"
#include "engine/base/result.h"
#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/algorithms/node_scores.h"

namespace tarnel::engine::algorithms {

// (node, number of prerequisites) for each ready candidate, in candidate order.
[[nodiscard]] Result<std::vector<NodeCount>, std::string> graph_ready_set(
    const DirGraph& graph, const std::optional<std::vector<std::string>>& node_types,
    const ConnectionTypeKeys* keys, const NodeSet& done, const CallDeadline& deadline);

}  // namespace tarnel::engine::algorithms
