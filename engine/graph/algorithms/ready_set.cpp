/*
 * Gathers the candidates first, then judges each one alone against the caller's `done` set, which
 * stays unchanged, so a node found ready does not make its dependents ready within the same call.
 */
#include "engine/graph/algorithms/ready_set.h"

#include <algorithm>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine::algorithms {

Result<std::vector<NodeCount>, std::string> graph_ready_set(
    const DirGraph& graph, const std::optional<std::vector<std::string>>& node_types,
    const ConnectionTypeKeys* keys, const NodeSet& done, const CallDeadline& deadline) {
  const auto guard = arena_begin_read(graph.backend);
  std::vector<std::uint32_t> candidates;
  if (node_types) {
    for (const std::string& name : *node_types) {
      const auto list = type_index_lookup(graph.type_index, name);
      if (!list) continue;
      for (const std::uint32_t node : *list) candidates.push_back(node);
    }
  } else {
    candidates = collect_node_indices(backend_node_iter(graph.backend));
  }

  std::vector<NodeCount> ready;
  // The 16-bit width sets the test interval: the counter wraps from 65,535 to 0, and candidates
  // skipped as done count too.
  std::uint16_t counter = 0;
  for (const std::uint32_t n : candidates) {
    if (counter == 0 && deadline_expired(deadline)) return std::unexpected(call_timeout_error());
    ++counter;
    if (!done.empty() && done.contains(n)) continue;
    const std::vector<std::uint32_t> prerequisites = collect_out_neighbors(graph.backend, n, keys);
    // While `done` is empty, only a candidate without prerequisites passes.
    const bool all_done =
        prerequisites.empty() ||
        (!done.empty() &&
         std::ranges::all_of(prerequisites, [&](std::uint32_t m) { return done.contains(m); }));
    // The count is of edges, not distinct nodes: two parallel edges to one done node give 2.
    if (all_done) ready.push_back({n, prerequisites.size()});
  }
  return ready;
}

}  // namespace tarnel::engine::algorithms
