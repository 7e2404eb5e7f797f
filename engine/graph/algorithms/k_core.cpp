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
  const std::size_t n = lists.lengths.size();
  if (n == 0) return LargeVector<NodeCount>{};

  // Degrees, positions and bins stay below the node count, which local indices keep below 2^32:
  // 32-bit fields halve what the peeling reads at random, and a node's degree and position sit
  // side by side, since the peeling reads the position right after a degree that passes.
  struct Peel {
    std::uint32_t degree;
    std::uint32_t position;
  };
  LargeVector<Peel> state(n);
  std::uint32_t max_degree = 0;
  for (std::size_t v = 0; v < n; ++v) {
    state[v].degree = static_cast<std::uint32_t>(lists.lengths[v]);
    max_degree = std::max(max_degree, state[v].degree);
  }

  // Counting sort by degree: bin[d] is the first position of the nodes of degree d. The bins and
  // the next free place in each lie in one array, on a large-array block when degrees run high.
  const std::size_t bins = static_cast<std::size_t>(max_degree) + 2;
  LargeVector<std::uint32_t> bin_places(2 * bins, 0);
  std::uint32_t* const bin = bin_places.data();
  for (const Peel& p : state) ++bin[p.degree + 1];
  for (std::size_t d = 1; d < bins; ++d) bin[d] += bin[d - 1];
  // One slot more than there are nodes: a bin that has run to the end names it, and the peeling
  // reads it (it holds node 0, whose state it then writes back unchanged).
  LargeVector<std::uint32_t> order(n + 1, 0);
  {
    std::uint32_t* const next = bin + bins;
    std::copy(bin, bin + bins - 1, next);
    for (std::size_t v = 0; v < n; ++v) {
      state[v].position = next[state[v].degree]++;
      order[state[v].position] = static_cast<std::uint32_t>(v);
    }
  }

  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t v = order[i];
    // The neighbours' states of the node now after v (most often the next one taken: v's list
    // moves only nodes of higher degree) are fetched while v's list is read, so that the reads of
    // short lists do not wait on memory one list after the other. A hint only: the peeling reads
    // whatever the order holds.
    if (i + 1 < n) {
      for (const std::uint32_t u : lists.neighbours(order[i + 1])) __builtin_prefetch(&state[u]);
    }
    // No list holds its own node, so v's degree stays as it is while its list is read.
    const std::uint32_t dv = state[v].degree;
    for (const std::uint32_t u : lists.neighbours(static_cast<std::uint32_t>(v))) {
      // Without a branch: whether u moves is a coin toss to the processor, so the moves are
      // always made and write back what is there when u stays.
      Peel& pu = state[u];
      const std::uint32_t du = pu.degree;
      const bool moves = du > dv;
      const std::uint32_t at = pu.position;
      const std::uint32_t first = bin[du];
      const std::uint32_t w = order[first];
      const std::uint32_t w_at = state[w].position;
      order[at] = moves ? w : u;
      order[first] = moves ? u : w;
      state[w].position = moves ? at : w_at;
      pu.position = moves ? first : at;
      bin[du] += moves ? 1 : 0;
      pu.degree = du - (moves ? 1 : 0);
    }
  }

  LargeVector<NodeCount> result;
  result.reserve(n);
  const LargeVector<std::uint32_t>& nodes = lists.walked.nodes;
  for (std::size_t v = 0; v < n; ++v) result.push_back({nodes[v], state[v].degree});
  return result;
}

}  // namespace tarnel::engine::algorithms
