/*
 * Turns one pass over the live edges into a list per scoped node: edges are filtered by graph node
 * index, translated to local indices and appended, and the lists are sorted and made unique only
 * once the scan is done.
 */
#include "engine/graph/algorithms/set_scope_lists.h"

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"
#include "engine/graph/values/shortest_paths.h"

namespace tarnel::engine::algorithms {

std::vector<std::vector<std::uint32_t>> scan_set_scope_lists(const DirGraph& graph,
                                                             std::span<const std::uint32_t> nodes,
                                                             const SetScope& scope,
                                                             ListOrientation orientation) {
  const LargeVector<std::uint32_t> local = local_index_map(graph, nodes);
  const std::optional<ConnectionTypeKeys> keys = connection_type_keys(scope.connection_types);
  const ConnectionTypeKeys* filter = keys ? &*keys : nullptr;
  const NodeSet* set = scope.nodes ? &*scope.nodes : nullptr;
  std::vector<std::vector<std::uint32_t>> lists(nodes.size());
  backend_live_edges(graph.backend,
                     [&](std::uint32_t source, std::uint32_t target, InternedKey type) {
                       if (!connection_type_in(filter, type)) return;
                       if (set != nullptr && (!set->contains(source) || !set->contains(target))) {
                         return;
                       }
                       const std::uint32_t u = local_index_of(local, source);
                       const std::uint32_t v = local_index_of(local, target);
                       // `kOutOfScope` is no position in `lists`, so an edge with either end
                       // outside `nodes` must be dropped before the pushes.
                       if (u == kOutOfScope || v == kOutOfScope) return;
                       lists[v].push_back(u);
                       // With `nodes` {5, 7}, edge 5→7 puts 0 in lists[1] and, here, 1 in
                       // lists[0].
                       if (orientation == ListOrientation::Undirected) lists[u].push_back(v);
                     });
  // Parallel edges, and a self-loop in an undirected scan, push the same index more than once; the
  // repeats go here.
  for (std::vector<std::uint32_t>& list : lists) sort_unique_neighbours(list);
  return lists;
}

}  // namespace tarnel::engine::algorithms
