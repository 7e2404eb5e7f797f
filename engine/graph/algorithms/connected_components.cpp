#include "engine/graph/algorithms/connected_components.h"

#include <algorithm>
#include <utility>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"

namespace tarnel::engine::algorithms {
namespace {

class UnionFind {
 public:
  explicit UnionFind(std::size_t n) : parent_(n), rank_(n, 0) {
    for (std::size_t i = 0; i < n; ++i) parent_[i] = i;
  }

  std::uint64_t find(std::uint64_t x) {
    while (parent_[x] != x) {
      parent_[x] = parent_[parent_[x]];
      x = parent_[x];
    }
    return x;
  }

  // On equal ranks the target's root goes under the source's root.
  void unite(std::uint64_t source, std::uint64_t target) {
    const std::uint64_t a = find(source);
    const std::uint64_t b = find(target);
    if (a == b) return;
    if (rank_[a] < rank_[b]) {
      parent_[a] = b;
    } else if (rank_[b] < rank_[a]) {
      parent_[b] = a;
    } else {
      parent_[b] = a;
      ++rank_[a];
    }
  }

 private:
  std::vector<std::uint64_t> parent_;
  std::vector<std::uint8_t> rank_;
};

}  // namespace

Result<std::vector<Component>, std::string> graph_connected_components(
    const DirGraph& graph, const TypeScope& scope, const CallDeadline& deadline) {
  const auto guard = arena_begin_read(graph.backend);
  const ConnectionTypeKeys* keys = scope.connection_types ? &*scope.connection_types : nullptr;
  const std::vector<std::uint32_t> nodes = collect_type_scope_nodes(graph, scope.node_types, keys);
  if (nodes.empty()) return std::vector<Component>{};
  const std::vector<std::uint32_t> local = local_index_map(graph, nodes);

  UnionFind sets(nodes.size());
  std::uint64_t visited = 0;
  bool stopped = false;
  backend_live_edges(graph.backend,
                     [&](std::uint32_t source, std::uint32_t target, InternedKey type) {
                       if (++visited % kEdgeScanStride == 0 && deadline_expired(deadline)) {
                         stopped = true;
                         return false;
                       }
                       if (!connection_type_in(keys, type)) return true;
                       const std::uint32_t s = local_index_of(local, source);
                       const std::uint32_t t = local_index_of(local, target);
                       if (s == kOutOfScope || t == kOutOfScope) return true;
                       sets.unite(s, t);
                       return true;
                     });
  if (stopped) return std::unexpected(call_timeout_error());

  // A component's slot is given at its first member in scoped order.
  std::vector<std::uint32_t> slot_of_root(nodes.size(), kOutOfScope);
  std::vector<Component> components;
  for (std::size_t v = 0; v < nodes.size(); ++v) {
    const std::uint64_t root = sets.find(v);
    if (slot_of_root[root] == kOutOfScope) {
      slot_of_root[root] = static_cast<std::uint32_t>(components.size());
      components.emplace_back();
    }
    components[slot_of_root[root]].push_back(nodes[v]);
  }
  std::vector<std::uint32_t> smallest(components.size());
  for (std::size_t c = 0; c < components.size(); ++c) {
    smallest[c] = *std::ranges::min_element(components[c]);
  }
  std::vector<std::size_t> order(components.size());
  for (std::size_t c = 0; c < order.size(); ++c) order[c] = c;
  std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
    if (components[a].size() != components[b].size()) {
      return components[a].size() > components[b].size();
    }
    return smallest[a] < smallest[b];
  });
  std::vector<Component> sorted;
  sorted.reserve(components.size());
  for (const std::size_t c : order) sorted.push_back(std::move(components[c]));
  return sorted;
}

}  // namespace tarnel::engine::algorithms
