#include "engine/graph/algorithms/k_core.h"

#include <algorithm>
#include <utility>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/scoped_adjacency.h"
#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine::algorithms {

Result<std::vector<NodeCount>, std::string> graph_k_core(const DirGraph& graph,
                                                         const TypeScope& scope,
                                                         const CallDeadline& deadline) {
  const auto guard = arena_begin_read(graph.backend);
  const ConnectionTypeKeys* keys = scope.connection_types ? &*scope.connection_types : nullptr;
  // The lists are built once on every backend: reading a node's own edges twice per node (for
  // its degree, then while peeling) costs several times the one edge scan. The peeling reads each
  // neighbour once in any order (the cores do not depend on it), so the lists are left unsorted.
  auto adjacency =
      build_scoped_adjacency(graph, collect_type_scope_nodes(graph, scope.node_types, keys), keys,
                             deadline, NeighbourOrder::Scan);
  if (!adjacency) return std::unexpected(std::move(adjacency).error());
  const ScopedAdjacency& lists = *adjacency;
  const std::size_t n = lists.nodes.size();
  if (n == 0) return std::vector<NodeCount>{};

  // Degrees, positions and bins stay below the node count, which local indices keep below 2^32:
  // 32-bit arrays halve what the peeling reads at random.
  std::vector<std::uint32_t> degree(n);
  std::uint32_t max_degree = 0;
  for (std::size_t v = 0; v < n; ++v) {
    degree[v] = static_cast<std::uint32_t>(lists.neighbours(static_cast<std::uint32_t>(v)).size());
    max_degree = std::max(max_degree, degree[v]);
  }

  // Counting sort by degree: bin[d] is the first position of the nodes of degree d.
  std::vector<std::uint32_t> bin(static_cast<std::size_t>(max_degree) + 2, 0);
  for (const std::uint32_t d : degree) ++bin[d + 1];
  for (std::size_t d = 1; d < bin.size(); ++d) bin[d] += bin[d - 1];
  std::vector<std::uint32_t> order(n);
  std::vector<std::uint32_t> position(n);
  {
    std::vector<std::uint32_t> next(bin.begin(), bin.end() - 1);
    for (std::size_t v = 0; v < n; ++v) {
      position[v] = next[degree[v]]++;
      order[position[v]] = static_cast<std::uint32_t>(v);
    }
  }

  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t v = order[i];
    for (const std::uint32_t u : lists.neighbours(static_cast<std::uint32_t>(v))) {
      if (degree[u] <= degree[v]) continue;
      const std::uint32_t du = degree[u];
      const std::uint32_t pu = position[u];
      const std::uint32_t pw = bin[du];
      const std::uint32_t w = order[pw];
      if (u != w) {
        std::swap(order[pu], order[pw]);
        position[u] = pw;
        position[w] = pu;
      }
      ++bin[du];
      --degree[u];
    }
  }

  std::vector<NodeCount> result;
  result.reserve(n);
  const std::vector<std::uint32_t>& nodes = adjacency->nodes;
  for (std::size_t v = 0; v < n; ++v) result.push_back({nodes[v], degree[v]});
  return result;
}

}  // namespace tarnel::engine::algorithms
