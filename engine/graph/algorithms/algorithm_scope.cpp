/*
 * Turns an algorithm's scope into a list of node indices, and that list into a map back to dense
 * local positions. Scopes given as a set or a plain list are filtered against the live nodes,
 * which fixes ascending order whatever order the members came in. Scopes given by type come from
 * the type index, from a walk over the edges, or from all live nodes, in that order of preference.
 * A helper for neighbour lists sorts them and removes repeats.
 */
#include "engine/graph/algorithms/algorithm_scope.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/graph/algorithms/stored_edges_ahead.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend_counts.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"

namespace tarnel::engine::algorithms {

std::vector<std::uint32_t> collect_scoped_nodes(const DirGraph& graph, const NodeSet* nodes) {
  if (nodes == nullptr) return collect_node_indices(backend_node_iter(graph.backend));
  // The live nodes are tested as they come, not gathered first.
  std::vector<std::uint32_t> scoped;
  // Either count can be the smaller one: the set may name nodes that are not live, and the graph
  // may hold far more nodes than the set.
  scoped.reserve(std::min<std::size_t>(nodes->size(), backend_node_count(graph.backend)));
  NodeIndexIter live = backend_node_iter(graph.backend);
  while (const auto node = live.next()) {
    if (nodes->contains(*node)) scoped.push_back(*node);
  }
  return scoped;
}

LargeVector<std::uint32_t> collect_listed_nodes(const DirGraph& graph,
                                                std::span<const std::uint32_t> listed) {
  // With every index below the bound live, a list in ascending order without repeats (a type's
  // list) is its own answer, cut at the bound.
  const std::uint64_t bound = backend_node_bound(graph.backend);
  // The search looks for a neighbouring pair whose left side is not smaller, so finding none
  // proves the list strictly ascending. A live count equal to the bound proves that there are no
  // gaps. With bound 5, the list 1, 3, 7 is then answered as 1, 3 without visiting the nodes.
  if (bound < kNoIndex &&
      std::ranges::adjacent_find(listed, std::ranges::greater_equal{}) == listed.end() &&
      backend_node_count(graph.backend) == bound) {
    // The projection widens each entry to 64 bits, so it is compared with the bound in the bound's
    // own type.
    const auto end = std::ranges::lower_bound(
        listed, bound, {}, [](std::uint32_t node) { return std::uint64_t{node}; });
    return LargeVector<std::uint32_t>(listed.begin(), end);
  }
  // A mark per node index below the bound replaces the hash probe per live node.
  std::vector<std::uint8_t> marked(backend_node_bound(graph.backend), 0);
  for (const std::uint32_t node : listed) {
    // Entries at or above the bound have no mark and are dropped; repeats just set the same mark
    // again.
    if (node < marked.size()) marked[node] = 1;
  }
  LargeVector<std::uint32_t> scoped;
  scoped.reserve(std::min<std::size_t>(listed.size(), marked.size()));
  NodeIndexIter live = backend_node_iter(graph.backend);
  while (const auto node = live.next()) {
    if (*node < marked.size() && marked[*node] != 0) scoped.push_back(*node);
  }
  return scoped;
}

namespace {

template <class Nodes>
Nodes type_scope_nodes(const DirGraph& graph,
                       const std::optional<std::vector<std::string>>& node_types,
                       const ConnectionTypeKeys* keys) {
  Nodes scoped;
  // Node types take precedence, and the keys are then ignored. A list that is present but empty
  // gives an empty scope, not the whole graph.
  if (node_types) {
    std::vector<std::string_view> seen;
    for (const std::string& name : *node_types) {
      // A type named twice would list its nodes twice.
      if (std::ranges::find(seen, name) != seen.end()) continue;
      seen.push_back(name);
      const auto list = type_index_lookup(graph.type_index, name);
      if (!list) continue;
      // Grown once per type, not push by push.
      if (scoped.capacity() < scoped.size() + list->size()) {
        // Doubling keeps growth geometric when many small types follow each other. A full block of
        // 100 entries meeting a type of 10 grows to 200, not to 110, so the next types need no new
        // copy.
        scoped.reserve(std::max<std::size_t>(scoped.size() + list->size(), 2 * scoped.capacity()));
      }
      for (const std::uint32_t node : *list) scoped.push_back(node);
    }
    return scoped;
  }
  // An empty key list matches no edge, so it gives an empty scope, unlike a null pointer, which
  // falls through to every live node.
  if (keys != nullptr) {
    // A bitmap over the node bound gives the endpoints once and in ascending order.
    const std::uint64_t bound = backend_node_bound(graph.backend);
    std::vector<bool> endpoint(bound, false);
    map_stored_edges_ahead(graph);
    // The ranged walk reads the stored endpoint arrays in place.
    backend_live_edges_in(graph.backend, 0, backend_edge_walk_bound(graph.backend),
                          [&](std::uint32_t source, std::uint32_t target, InternedKey type) {
                            if (!connection_type_in(keys, type)) return;
                            // Each endpoint is checked on its own, so one outside the bitmap does
                            // not cost the other its place.
                            if (source < bound) endpoint[source] = true;
                            if (target < bound) endpoint[target] = true;
                          });
    for (std::uint64_t node = 0; node < bound; ++node) {
      if (endpoint[node]) scoped.push_back(static_cast<std::uint32_t>(node));
    }
    return scoped;
  }
  if constexpr (std::is_same_v<Nodes, std::vector<std::uint32_t>>) {
    return collect_node_indices(backend_node_iter(graph.backend));
  } else {
    const std::vector<std::uint32_t> live = collect_node_indices(backend_node_iter(graph.backend));
    return Nodes(live.begin(), live.end());
  }
}

}  // namespace

std::vector<std::uint32_t> collect_type_scope_nodes(
    const DirGraph& graph, const std::optional<std::vector<std::string>>& node_types,
    const ConnectionTypeKeys* keys) {
  return type_scope_nodes<std::vector<std::uint32_t>>(graph, node_types, keys);
}

LargeVector<std::uint32_t> collect_type_scope_node_list(
    const DirGraph& graph, const std::optional<std::vector<std::string>>& node_types,
    const ConnectionTypeKeys* keys) {
  return type_scope_nodes<LargeVector<std::uint32_t>>(graph, node_types, keys);
}

LargeVector<std::uint32_t> local_index_map(const DirGraph& graph,
                                           std::span<const std::uint32_t> nodes) {
  // Starting from kOutOfScope makes every index that is not listed read as outside. The nodes 7, 3
  // give map[7] = 0 and map[3] = 1. If a node is listed twice, its last position wins.
  LargeVector<std::uint32_t> map(backend_node_bound(graph.backend), kOutOfScope);
  for (std::size_t local = 0; local < nodes.size(); ++local) {
    if (nodes[local] < map.size()) map[nodes[local]] = static_cast<std::uint32_t>(local);
  }
  return map;
}

void sort_unique_neighbours(std::vector<std::uint32_t>& list) {
  if (list.size() < 2) return;
  // Short lists are shifted in place. For 5, 2, 5 the 2 moves to the front, and the step below
  // then reduces 2, 5, 5 to 2, 5.
  if (list.size() < 21) {
    for (std::size_t i = 1; i < list.size(); ++i) {
      const std::uint32_t moving = list[i];
      std::size_t j = i;
      while (j > 0 && list[j - 1] > moving) {
        list[j] = list[j - 1];
        --j;
      }
      list[j] = moving;
    }
  } else {
    std::ranges::sort(list);
  }
  // Only adjacent repeats are found, so the list has to be sorted by now.
  const auto repeated = std::ranges::unique(list);
  list.erase(repeated.begin(), repeated.end());
}

}  // namespace tarnel::engine::algorithms
