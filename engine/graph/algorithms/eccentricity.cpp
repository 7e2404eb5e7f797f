/*
 * Runs a breadth-first search from each scoped node over a prebuilt adjacency and keeps the
 * greatest distance reached. The diameter is the maximum over those results, so it costs as much
 * as the full eccentricity run and passes on its errors. Searches work on local indices and are
 * translated to graph node indices when a result is stored.
 */
#include "engine/graph/algorithms/eccentricity.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <utility>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/scoped_adjacency.h"
#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine::algorithms {
namespace {

constexpr std::size_t kSourceStride = 1024;
constexpr std::uint64_t kDequeueStride = 1024;

}  // namespace

std::string eccentricity_cap_error(std::size_t scoped_nodes) {
  // Doubled braces are the format library's escape and print as single ones; just the two `{}`
  // fields are filled.
  return fmt::format(
      "eccentricity/diameter is an all-pairs O(V\u00b7(V+E)) computation; the scoped subgraph "
      "has {} nodes (cap {}). Narrow it with {{node_type, relationship}} scoping, or compute on "
      "a smaller subgraph.",
      scoped_nodes, kEccentricityNodeCap);
}

Result<std::vector<NodeCount>, std::string> graph_eccentricity(const DirGraph& graph,
                                                               const TypeScope& scope,
                                                               const CallDeadline& deadline) {
  const auto guard = arena_begin_read(graph.backend);
  const ConnectionTypeKeys* keys = scope.connection_types ? &*scope.connection_types : nullptr;
  auto adjacency = build_scoped_adjacency(
      graph, collect_type_scope_node_list(graph, scope.node_types, keys), keys, deadline);
  if (!adjacency) return std::unexpected(std::move(adjacency).error());
  const std::size_t n = adjacency->nodes.size();
  if (n > kEccentricityNodeCap) return std::unexpected(eccentricity_cap_error(n));

  std::vector<NodeCount> result;
  result.reserve(n);
  // A node counts as reached when its stamp equals the current search number, so neither array is
  // cleared between sources. Numbers start at 1, leaving 0 to mean never reached.
  std::vector<std::uint32_t> stamp(n, 0);
  std::vector<std::uint32_t> distance(n, 0);
  std::deque<std::uint32_t> queue;
  std::uint32_t search = 0;
  for (std::size_t s = 0; s < n; ++s) {
    if (s % kSourceStride == 0 && deadline_expired(deadline)) {
      return std::unexpected(call_timeout_error());
    }
    ++search;
    stamp[s] = search;
    distance[s] = 0;
    queue.push_back(static_cast<std::uint32_t>(s));
    std::uint32_t farthest = 0;
    // Restarts for each source, so this inner test fires only in searches that dequeue at least
    // 1,024 nodes; smaller ones rely on the test between sources.
    std::uint64_t dequeued = 0;
    while (!queue.empty()) {
      const std::uint32_t v = queue.front();
      queue.pop_front();
      if (++dequeued % kDequeueStride == 0 && deadline_expired(deadline)) {
        return std::unexpected(call_timeout_error());
      }
      for (const std::uint32_t w : adjacency->neighbours(v)) {
        // Skipping reached nodes keeps the first distance, which is the shortest because the queue
        // is first in, first out. It also makes self-loops and repeated neighbours harmless.
        if (stamp[w] == search) continue;
        stamp[w] = search;
        // On a path a-b-c, the search from a gives b 1 and c 2, so a's result is 2; from b both
        // ends are at 1. The diameter is then 2.
        distance[w] = distance[v] + 1;
        farthest = std::max(farthest, distance[w]);
        queue.push_back(w);
      }
    }
    // An isolated node never enters the neighbour loop's update and is stored with 0.
    result.push_back({adjacency->nodes[s], farthest});
  }
  return result;
}

Result<std::uint64_t, std::string> graph_diameter(const DirGraph& graph, const TypeScope& scope,
                                                  const CallDeadline& deadline) {
  const auto guard = arena_begin_read(graph.backend);
  auto eccentricities = graph_eccentricity(graph, scope, deadline);
  if (!eccentricities) return std::unexpected(std::move(eccentricities).error());
  std::uint64_t diameter = 0;
  for (const NodeCount& entry : *eccentricities) diameter = std::max(diameter, entry.value);
  return diameter;
}

}  // namespace tarnel::engine::algorithms
