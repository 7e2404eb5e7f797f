#include "engine/graph/algorithms/connected_components.h"

#include <algorithm>
#include <utility>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/large_vector.h"
#include "engine/graph/algorithms/stored_edges_ahead.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"

namespace tarnel::engine::algorithms {
namespace {

// Local indices stay below 2^32, so the parents fit 32 bits: half what the unions read at random.
class UnionFind {
 public:
  explicit UnionFind(std::size_t n) : parent_(n), rank_(n, 0) {
    for (std::size_t i = 0; i < n; ++i) parent_[i] = static_cast<std::uint32_t>(i);
  }

  std::uint32_t find(std::uint32_t x) {
    while (parent_[x] != x) {
      parent_[x] = parent_[parent_[x]];
      x = parent_[x];
    }
    return x;
  }

  // On equal ranks the target's root goes under the source's root.
  void unite(std::uint32_t source, std::uint32_t target) {
    const std::uint32_t a = find(source);
    const std::uint32_t b = find(target);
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
  LargeVector<std::uint32_t> parent_;
  std::vector<std::uint8_t> rank_;
};

}  // namespace

Result<ComponentMembers, std::string> graph_component_members(const DirGraph& graph,
                                                              const TypeScope& scope,
                                                              const CallDeadline& deadline) {
  const auto guard = arena_begin_read(graph.backend);
  const ConnectionTypeKeys* keys = scope.connection_types ? &*scope.connection_types : nullptr;
  const LargeVector<std::uint32_t> nodes =
      collect_type_scope_node_list(graph, scope.node_types, keys);
  if (nodes.empty()) return ComponentMembers{};
  const LargeVector<std::uint32_t> local = local_index_map(graph, nodes);

  UnionFind sets(nodes.size());
  map_stored_edges_ahead(graph);
  std::uint64_t visited = 0;
  bool stopped = false;
  backend_live_edges_in(graph.backend, 0, backend_edge_walk_bound(graph.backend),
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

  // A component's number is given at its first member in scoped order; each node's number is
  // kept in place of its root.
  const std::size_t n = nodes.size();
  LargeVector<std::uint32_t> number_of_root(n, kOutOfScope);
  LargeVector<std::uint32_t> number(n);
  std::vector<std::uint32_t> size;
  std::vector<std::uint32_t> smallest;
  for (std::size_t v = 0; v < n; ++v) {
    const std::uint32_t root = sets.find(static_cast<std::uint32_t>(v));
    std::uint32_t c = number_of_root[root];
    if (c == kOutOfScope) {
      c = static_cast<std::uint32_t>(size.size());
      number_of_root[root] = c;
      size.push_back(0);
      smallest.push_back(nodes[v]);
    }
    number[v] = c;
    ++size[c];
    smallest[c] = std::min(smallest[c], nodes[v]);
  }
  // Largest first, equal sizes by smallest member. The single nodes, most of the components of a
  // sparse graph, come last among themselves: they need a sort only when their smallest members
  // do not already ascend in numbering order (each is its own smallest member).
  std::vector<std::uint32_t> order;
  order.reserve(size.size());
  for (std::size_t c = 0; c < size.size(); ++c) {
    if (size[c] > 1) order.push_back(static_cast<std::uint32_t>(c));
  }
  const auto singles = static_cast<std::ptrdiff_t>(order.size());
  for (std::size_t c = 0; c < size.size(); ++c) {
    if (size[c] == 1) order.push_back(static_cast<std::uint32_t>(c));
  }
  std::sort(order.begin(), order.begin() + singles, [&](std::uint32_t a, std::uint32_t b) {
    if (size[a] != size[b]) return size[a] > size[b];
    return smallest[a] < smallest[b];
  });
  const auto by_smallest = [&](std::uint32_t a, std::uint32_t b) {
    return smallest[a] < smallest[b];
  };
  if (!std::is_sorted(order.begin() + singles, order.end(), by_smallest)) {
    std::sort(order.begin() + singles, order.end(), by_smallest);
  }
  // Component c's position and, reusing `size`, the place of its next member.
  std::vector<std::uint32_t> position(order.size());
  std::uint32_t first = 0;
  for (std::size_t p = 0; p < order.size(); ++p) {
    const std::uint32_t c = order[p];
    position[c] = static_cast<std::uint32_t>(p);
    const std::uint32_t members = size[c];
    size[c] = first;
    first += members;
  }
  ComponentMembers out;
  out.nodes.resize(n);
  out.positions.resize(n);
  for (std::size_t v = 0; v < n; ++v) {
    const std::uint32_t c = number[v];
    const std::uint32_t at = size[c]++;
    out.nodes[at] = nodes[v];
    out.positions[at] = position[c];
  }
  return out;
}

Result<std::vector<Component>, std::string> graph_connected_components(
    const DirGraph& graph, const TypeScope& scope, const CallDeadline& deadline) {
  auto members = graph_component_members(graph, scope, deadline);
  if (!members) return std::unexpected(std::move(members).error());
  std::vector<Component> components;
  for (std::size_t i = 0; i < members->nodes.size(); ++i) {
    if (members->positions[i] == components.size()) components.emplace_back();
    components.back().push_back(members->nodes[i]);
  }
  return components;
}

}  // namespace tarnel::engine::algorithms
