#pragma once
// The first level of community detection on an unscoped mapped or disk graph, read straight from
// the storage instead of a materialised `CommunityGraph`.
//
// Every live node is listed (ascending). A node's incident edges are read in storage order, its
// outgoing edges first, then its incoming ones, so an edge between two listed nodes is met from
// both ends and a self-loop twice. With unit weights (no weight property, at most one connection
// type) the peers come from `storage_edges_collect`, of the one type when one is named, each edge
// weighing 1.0; otherwise the node's edge cursors are walked, edges of unlisted types skipped and
// each edge weighed by its property. Peers that are not listed (a stored edge naming a node no
// longer live) are skipped.
//
// Reads only; the caller holds a read scope of a disk graph's keep-alive arena for as long as the
// view is used.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/algorithms/community_graph.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::algorithms {

struct CommunityStorageView {
  const DirGraph* graph = nullptr;
  std::vector<std::uint32_t> nodes;  // every live node, ascending
  LargeVector<std::uint32_t> local;  // index map, `kOutOfScope` for unlisted slots
  std::optional<ConnectionTypeKeys> keys;
  std::optional<InternedKey> single_type;  // one type named and no weight property
  std::optional<InternedKey> weight_property;
  bool unit_weights = true;
  double total_weight = 0.0;  // m: every live edge of an admitted type, once
};

[[nodiscard]] CommunityStorageView community_storage_view(
    const DirGraph& graph, const std::optional<std::string>& weight_property,
    const std::optional<std::vector<std::string>>& connection_types);

// Calls visit(peer local index, weight) for every incident edge of local index `local`, outgoing
// edges first; the node itself comes as a peer for its self-loops (twice each).
template <class Visit>
void view_for_each_incident(const CommunityStorageView& view, std::uint32_t local, Visit&& visit) {
  // An empty type list admits no edge (the unit-weight read would otherwise take every type).
  if (view.keys && view.keys->empty()) return;
  const GraphBackend& backend = view.graph->backend;
  const std::uint32_t node = view.nodes[local];
  for (const Direction dir : {Direction::Outgoing, Direction::Incoming}) {
    if (view.unit_weights) {
      std::optional<std::uint64_t> type;
      if (view.single_type) type = view.single_type->value();
      for (const std::uint32_t other : storage_edges_collect(backend, node, dir, type)) {
        const std::uint32_t peer = local_index_of(view.local, other);
        if (peer != kOutOfScope) visit(peer, 1.0);
      }
      continue;
    }
    NodeEdgeCursor cursor = backend_node_edges(backend, node, dir);
    while (const auto step = cursor.next()) {
      const InternedKey type(step->edge.connection_type);
      if (!connection_type_in(view.keys ? &*view.keys : nullptr, type)) continue;
      const std::uint32_t other =
          dir == Direction::Outgoing ? step->edge.target : step->edge.source;
      const std::uint32_t peer = local_index_of(view.local, other);
      if (peer == kOutOfScope) continue;
      visit(peer, community_edge_weight(*view.graph, step->edge.edge, view.weight_property));
    }
  }
}

// The graph of `count` communities of the view's nodes: every incident edge of a node adds its
// weight under the pair of its node's community and its peer's.
[[nodiscard]] CommunityAdjacency aggregate_storage_graph(const CommunityStorageView& view,
                                                         const Partition& partition,
                                                         std::uint64_t count);

}  // namespace tarnel::engine::algorithms
