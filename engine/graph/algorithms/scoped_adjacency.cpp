#include "engine/graph/algorithms/scoped_adjacency.h"

#include <utility>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"

namespace tarnel::engine::algorithms {

Result<ScopedAdjacency, std::string> build_scoped_adjacency(const DirGraph& graph,
                                                            std::vector<std::uint32_t> nodes,
                                                            const ConnectionTypeKeys* keys,
                                                            const CallDeadline& deadline) {
  const std::vector<std::uint32_t> local = local_index_map(graph, nodes);
  ScopedAdjacency adjacency;
  adjacency.neighbours.resize(nodes.size());
  adjacency.nodes = std::move(nodes);
  std::uint64_t visited = 0;
  bool stopped = false;
  // The kept links first, then each list sized once: growing tens of thousands of lists edge by
  // edge spends more in the allocator than in the scan.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> links;
  std::vector<std::uint32_t> count(adjacency.nodes.size(), 0);
  backend_live_edges(graph.backend,
                     [&](std::uint32_t source, std::uint32_t target, InternedKey type) {
                       if (++visited % kEdgeScanStride == 0 && deadline_expired(deadline)) {
                         stopped = true;
                         return false;
                       }
                       if (!connection_type_in(keys, type)) return true;
                       const std::uint32_t s = local_index_of(local, source);
                       const std::uint32_t t = local_index_of(local, target);
                       if (s == kOutOfScope || t == kOutOfScope || s == t) return true;
                       links.emplace_back(s, t);
                       ++count[s];
                       ++count[t];
                       return true;
                     });
  if (stopped) return std::unexpected(call_timeout_error());
  for (std::size_t v = 0; v < count.size(); ++v) adjacency.neighbours[v].reserve(count[v]);
  for (const auto& [s, t] : links) {
    adjacency.neighbours[s].push_back(t);
    adjacency.neighbours[t].push_back(s);
  }
  for (std::vector<std::uint32_t>& list : adjacency.neighbours) sort_unique_neighbours(list);
  return adjacency;
}

ScopedNeighbours scoped_neighbours_new(const DirGraph& graph, std::vector<std::uint32_t> nodes,
                                       std::optional<ConnectionTypeKeys> keys) {
  ScopedNeighbours scoped;
  scoped.graph = &graph;
  scoped.local = local_index_map(graph, nodes);
  scoped.nodes = std::move(nodes);
  scoped.keys = std::move(keys);
  return scoped;
}

void scoped_neighbours_of(const ScopedNeighbours& scoped, std::uint32_t local,
                          std::vector<std::uint32_t>& out) {
  out.clear();
  const GraphBackend& backend = scoped.graph->backend;
  const std::uint32_t node = scoped.nodes[local];
  const auto keep = [&](std::uint32_t other) {
    const std::uint32_t mapped = local_index_of(scoped.local, other);
    if (mapped != kOutOfScope && mapped != local) out.push_back(mapped);
  };
  for (const Direction dir : {Direction::Outgoing, Direction::Incoming}) {
    if (scoped.keys) {
      NodeEdgeCursor cursor = backend_node_edges(backend, node, dir);
      while (const auto step = cursor.next()) {
        if (!connection_type_in(&*scoped.keys, InternedKey(step->edge.connection_type))) continue;
        keep(dir == Direction::Outgoing ? step->edge.target : step->edge.source);
      }
    } else {
      for (const std::uint32_t other : storage_edges_collect(backend, node, dir, std::nullopt)) {
        keep(other);
      }
    }
  }
  sort_unique_neighbours(out);
}

}  // namespace tarnel::engine::algorithms
