#include "engine/graph/algorithms/scoped_adjacency.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/query_pool.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"

namespace tarnel::engine::algorithms {

namespace {

constexpr std::size_t kAdjacencyPoolThreshold = 4096;
constexpr std::size_t kAdjacencySortGrain = 1024;

// Sorts each list in place and makes its entries unique, leaving its length in `length`.
void sort_adjacency_lists(ScopedAdjacency& adjacency, std::vector<std::uint64_t>& length,
                          std::size_t begin, std::size_t end) {
  for (std::size_t v = begin; v < end; ++v) {
    std::uint32_t* first = adjacency.targets.data() + adjacency.offsets[v];
    std::uint32_t* last = adjacency.targets.data() + adjacency.offsets[v + 1];
    std::sort(first, last);
    length[v] = static_cast<std::uint64_t>(std::unique(first, last) - first);
  }
}

// Keeps the first of each list's repeated entries where it lies, leaving its length in `length`:
// a mark per node remembers the list that last kept it.
void unique_adjacency_lists(ScopedAdjacency& adjacency, std::vector<std::uint64_t>& length) {
  const std::size_t n = length.size();
  std::vector<std::uint32_t> kept_by(n, kOutOfScope);
  for (std::size_t v = 0; v < n; ++v) {
    std::uint32_t* first = adjacency.targets.data() + adjacency.offsets[v];
    std::uint32_t* last = adjacency.targets.data() + adjacency.offsets[v + 1];
    std::uint32_t* out = first;
    for (const std::uint32_t* at = first; at != last; ++at) {
      if (kept_by[*at] == v) continue;
      kept_by[*at] = static_cast<std::uint32_t>(v);
      *out++ = *at;
    }
    length[v] = static_cast<std::uint64_t>(out - first);
  }
}

}  // namespace

Result<ScopedAdjacency, std::string> build_scoped_adjacency(const DirGraph& graph,
                                                            std::vector<std::uint32_t> nodes,
                                                            const ConnectionTypeKeys* keys,
                                                            const CallDeadline& deadline,
                                                            NeighbourOrder order) {
  const std::vector<std::uint32_t> local = local_index_map(graph, nodes);
  const std::size_t n = nodes.size();
  ScopedAdjacency adjacency;
  adjacency.nodes = std::move(nodes);
  std::uint64_t visited = 0;
  bool stopped = false;
  // The kept links first, then every list placed once in one array: growing tens of thousands of
  // lists edge by edge spends more in the allocator than in the scan.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> links;
  reserve_for_edges(graph, links);
  adjacency.offsets.assign(n + 1, 0);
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
                       ++adjacency.offsets[s + 1];
                       ++adjacency.offsets[t + 1];
                       return true;
                     });
  if (stopped) return std::unexpected(call_timeout_error());
  for (std::size_t v = 0; v < n; ++v) adjacency.offsets[v + 1] += adjacency.offsets[v];
  adjacency.targets.resize(adjacency.offsets[n]);
  {
    std::vector<std::uint64_t> fill(adjacency.offsets.begin(), adjacency.offsets.end() - 1);
    for (const auto& [s, t] : links) {
      adjacency.targets[fill[s]++] = t;
      adjacency.targets[fill[t]++] = s;
    }
  }
  links = {};

  // Each list sorted and made unique where it lies, then the lists moved together.
  std::vector<std::uint64_t> length(n, 0);
  if (order == NeighbourOrder::Scan) {
    unique_adjacency_lists(adjacency, length);
  } else if (n >= kAdjacencyPoolThreshold) {
    run_on_query_pool([&] {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, kAdjacencySortGrain),
                        [&](const tbb::blocked_range<std::size_t>& range) {
                          sort_adjacency_lists(adjacency, length, range.begin(), range.end());
                        });
    });
  } else {
    sort_adjacency_lists(adjacency, length, 0, n);
  }
  std::uint64_t at = 0;
  for (std::size_t v = 0; v < n; ++v) {
    const std::uint64_t begin = adjacency.offsets[v];
    if (begin != at) {
      std::copy(adjacency.targets.begin() + static_cast<std::ptrdiff_t>(begin),
                adjacency.targets.begin() + static_cast<std::ptrdiff_t>(begin + length[v]),
                adjacency.targets.begin() + static_cast<std::ptrdiff_t>(at));
    }
    adjacency.offsets[v] = at;
    at += length[v];
  }
  adjacency.offsets[n] = at;
  adjacency.targets.resize(at);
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
