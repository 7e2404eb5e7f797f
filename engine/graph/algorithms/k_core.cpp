#include "engine/graph/algorithms/k_core.h"

#include <algorithm>
#include <utility>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/large_vector.h"
#include "engine/graph/algorithms/scoped_adjacency.h"
#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine::algorithms {

Result<LargeVector<NodeCount>, std::string> graph_k_core(const DirGraph& graph,
                                                         const TypeScope& scope,
                                                         const CallDeadline& deadline) {
  const auto guard = arena_begin_read(graph.backend);
  const ConnectionTypeKeys* keys = scope.connection_types ? &*scope.connection_types : nullptr;
  // The lists are built once on every backend (and kept for the next call on the same scope):
  // reading a node's own edges twice per node (for its degree, then while peeling) costs several
  // times the one edge scan. The peeling reads each neighbour once in any order (the cores do not
  // depend on it), so the lists are left unsorted and where the scan placed them.
  auto adjacency = kept_scan_order_adjacency(
      graph, collect_type_scope_node_list(graph, scope.node_types, keys), keys, deadline);
  if (!adjacency) return std::unexpected(std::move(adjacency).error());
  const ScanOrderAdjacency& lists = **adjacency;
  const std::size_t n = lists.walked.nodes.size();
  if (n == 0) return LargeVector<NodeCount>{};

  // Peeled level by level: at level k every node left with degree k goes, and each of its
  // neighbours left with a higher degree loses one, going at this level too once it is down to
  // k. A node's degree is never lowered below the level it goes at, so it ends as its coreness;
  // a node gone at a lower level has a degree below k, one going at this level degree k, and
  // neither is lowered again. Degrees stay below the node count, which local indices keep below
  // 2^32.
  LargeVector<std::uint32_t> degree(n);
  const LargeVector<std::uint64_t>& offsets = lists.walked.offsets;
  const std::uint32_t* const targets = lists.walked.targets.data();
  for (std::size_t v = 0; v < n; ++v) {
    degree[v] = static_cast<std::uint32_t>(offsets[v + 1] - offsets[v]);
  }
  // The nodes not known to have gone yet (each level's scan drops those gone and finds those
  // going); a node stays on it for its coreness plus two levels at most, so the scans read fewer
  // entries than the lists hold plus twice the nodes.
  LargeVector<std::uint32_t> left(n);
  for (std::size_t v = 0; v < n; ++v) left[v] = static_cast<std::uint32_t>(v);
  // The nodes gone, in the order they go; those of the current level from `next` on still have
  // their lists to read. One slot more than there are nodes, for the write after the last.
  LargeVector<std::uint32_t> gone(n + 1);
  std::size_t left_count = n;
  std::size_t gone_count = 0;
  std::size_t next = 0;
  for (std::uint32_t k = 0; left_count > 0; ++k) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < left_count; ++i) {
      const std::uint32_t v = left[i];
      const std::uint32_t dv = degree[v];
      gone[gone_count] = v;
      gone_count += static_cast<std::size_t>(dv == k);
      left[kept] = v;
      kept += static_cast<std::size_t>(dv > k);
    }
    left_count = kept;
    while (next < gone_count) {
      const std::uint32_t v = gone[next++];
      // The list of the node queued after v, and the offsets of the one after that, are fetched
      // while v's list is read: the lists are read in the queue's order, each at its own place.
      if (next < gone_count) __builtin_prefetch(targets + offsets[gone[next]]);
      if (next + 1 < gone_count) __builtin_prefetch(&offsets[gone[next + 1]]);
      for (const std::uint32_t u : lists.neighbours(v)) {
        // Without a branch: whether u is lowered is a coin toss to the processor (about half of
        // a list has gone already), so the degree is always written back and the slot after the
        // gone nodes always written, kept only when u goes now.
        const std::uint32_t du = degree[u];
        const bool lowered = du > k;
        degree[u] = du - static_cast<std::uint32_t>(lowered);
        gone[gone_count] = u;
        gone_count += static_cast<std::size_t>(du == k + 1);
      }
    }
  }

  LargeVector<NodeCount> result;
  result.reserve(n);
  const LargeVector<std::uint32_t>& nodes = lists.walked.nodes;
  for (std::size_t v = 0; v < n; ++v) result.push_back({nodes[v], degree[v]});
  return result;
}

}  // namespace tarnel::engine::algorithms
