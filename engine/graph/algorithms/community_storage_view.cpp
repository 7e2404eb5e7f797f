/*
 * Gathers the node list, index map, type filter and total edge weight of a graph into a view, then
 * folds the view's edges into links between communities. The view keeps a pointer to the graph,
 * which must outlive it.
 */
#include "engine/graph/algorithms/community_storage_view.h"

#include "engine/graph/algorithms/community_links.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"
#include "engine/graph/values/shortest_paths.h"

namespace tarnel::engine::algorithms {

CommunityStorageView community_storage_view(
    const DirGraph& graph, const std::optional<std::string>& weight_property,
    const std::optional<std::vector<std::string>>& connection_types) {
  CommunityStorageView view;
  view.graph = &graph;
  view.nodes = collect_node_indices(backend_node_iter(graph.backend));
  view.local = local_index_map(graph, view.nodes);
  view.keys = connection_type_keys(connection_types);
  view.weight_property = weight_property_key(weight_property);
  // Two or more named types rule out unit weights even without a property: the unit read takes one
  // type or none, so a longer list needs the walk that tests each edge.
  view.unit_weights = !weight_property && (!view.keys || view.keys->size() <= 1);
  if (view.unit_weights && view.keys && view.keys->size() == 1)
    view.single_type = view.keys->front();
  const ConnectionTypeKeys* filter = view.keys ? &*view.keys : nullptr;
  backend_for_each_edge(
      graph.backend, [&](std::uint32_t edge, std::uint32_t, std::uint32_t, InternedKey type) {
        if (!connection_type_in(filter, type)) return;
        view.total_weight += community_edge_weight(graph, edge, view.weight_property);
      });
  return view;
}

CommunityAdjacency aggregate_storage_graph(const CommunityStorageView& view,
                                           const Partition& partition, std::uint64_t count) {
  LinkCollector collector(count);
  for (std::uint32_t i = 0; i < view.nodes.size(); ++i) {
    // An edge is met from both ends: one between communities 0 and 1 is added as (0, 1) and as (1,
    // 0), one inside community 2 twice as (2, 2).
    view_for_each_incident(view, i, [&](std::uint32_t peer, double weight) {
      collector.add(partition[i], partition[peer], weight);
    });
  }
  return std::move(collector).finish();
}

}  // namespace tarnel::engine::algorithms
