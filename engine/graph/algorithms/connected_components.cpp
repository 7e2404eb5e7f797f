#include "engine/graph/algorithms/connected_components.h"

#include <algorithm>
#include <span>
#include <utility>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/large_vector.h"
#include "engine/graph/algorithms/stored_edges_ahead.h"
#include "engine/graph/algorithms/stored_in_lists.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"

namespace tarnel::engine::algorithms {
namespace {

// Local indices stay below 2^32, so the parents fit 32 bits: half what the unions read at random.
// The ranks (below 32) are bytes after the parents, in the same large-array block: a block of its
// own below the large-array size would be fresh small pages of the heap.
class UnionFind {
 public:
  explicit UnionFind(std::size_t n) : n_(n) {
    words_.reserve(n + (n + 3) / 4);
    for (std::size_t i = 0; i < n; ++i) words_.push_back(static_cast<std::uint32_t>(i));
    words_.resize(n + (n + 3) / 4, 0);
  }

  std::uint32_t find(std::uint32_t x) {
    std::uint32_t* const parent = words_.data();
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  }

  // On equal ranks the target's root goes under the source's root.
  void unite(std::uint32_t source, std::uint32_t target) {
    const std::uint32_t a = find(source);
    const std::uint32_t b = find(target);
    if (a == b) return;
    std::uint32_t* const parent = words_.data();
    auto* const rank = reinterpret_cast<std::uint8_t*>(parent + n_);
    if (rank[a] < rank[b]) {
      parent[a] = b;
    } else if (rank[b] < rank[a]) {
      parent[b] = a;
    } else {
      parent[b] = a;
      ++rank[a];
    }
  }

 private:
  std::size_t n_;
  LargeVector<std::uint32_t> words_;  // n parents, then n rank bytes (rounded up to words)
};

// Unites the ends of every kept edge from a walk over the live edges.
Status<std::string> unite_walked_edges(const DirGraph& graph,
                                       const LargeVector<std::uint32_t>& local,
                                       const ConnectionTypeKeys* keys, const CallDeadline& deadline,
                                       UnionFind& sets) {
  map_stored_edges_ahead(graph);
  // One key, the most common filter, is one comparison per edge.
  const bool one_key = keys != nullptr && keys->size() == 1;
  const InternedKey only_key = one_key ? (*keys)[0] : InternedKey();
  std::uint64_t visited = 0;
  bool stopped = false;
  backend_live_edges_in(graph.backend, 0, backend_edge_walk_bound(graph.backend),
                        [&](std::uint32_t source, std::uint32_t target, InternedKey type) {
                          if (++visited % kEdgeScanStride == 0 && deadline_expired(deadline)) {
                            stopped = true;
                            return false;
                          }
                          if (one_key ? type != only_key : !connection_type_in(keys, type)) {
                            return true;
                          }
                          const std::uint32_t s = local_index_of(local, source);
                          const std::uint32_t t = local_index_of(local, target);
                          if (s == kOutOfScope || t == kOutOfScope) return true;
                          sets.unite(s, t);
                          return true;
                        });
  if (stopped) return std::unexpected(call_timeout_error());
  return {};
}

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
  // The membership and numbering do not depend on the order of the unions: where a disk graph's
  // stored in-lists hold exactly the kept edges' entries, they are read instead of every edge's
  // endpoints.
  if (!visit_stored_in_peers(graph, local, nodes, keys,
                             [&](std::uint32_t v, std::span<const std::uint32_t> peers) {
                               for (const std::uint32_t u : peers) sets.unite(u, v);
                             })) {
    if (auto walked = unite_walked_edges(graph, local, keys, deadline, sets); !walked) {
      return std::unexpected(std::move(walked).error());
    }
  }

  // A component's number is given at its first member in scoped order; each node's number is
  // kept in place of its root. Every per-component array is reserved for as many components as
  // there are nodes, on large-array blocks, and written as it grows: no array is zero-filled first
  // or moved while it grows.
  const std::size_t n = nodes.size();
  LargeVector<std::uint32_t> number_of_root(n, kOutOfScope);
  LargeVector<std::uint32_t> number;
  number.reserve(n);
  struct Tally {
    std::uint32_t size;
    std::uint32_t smallest;
  };
  LargeVector<Tally> tally;
  tally.reserve(n);
  for (std::size_t v = 0; v < n; ++v) {
    const std::uint32_t root = sets.find(static_cast<std::uint32_t>(v));
    std::uint32_t c = number_of_root[root];
    if (c == kOutOfScope) {
      c = static_cast<std::uint32_t>(tally.size());
      number_of_root[root] = c;
      tally.push_back({0, nodes[v]});
    }
    number.push_back(c);
    ++tally[c].size;
    tally[c].smallest = std::min(tally[c].smallest, nodes[v]);
  }
  // Largest first, equal sizes by smallest member. The single nodes, most of the components of a
  // sparse graph, come last among themselves: they need a sort only when their smallest members
  // do not already ascend in numbering order (each is its own smallest member).
  LargeVector<std::uint32_t> order;
  order.reserve(tally.size());
  for (std::size_t c = 0; c < tally.size(); ++c) {
    if (tally[c].size > 1) order.push_back(static_cast<std::uint32_t>(c));
  }
  const auto singles = static_cast<std::ptrdiff_t>(order.size());
  for (std::size_t c = 0; c < tally.size(); ++c) {
    if (tally[c].size == 1) order.push_back(static_cast<std::uint32_t>(c));
  }
  std::sort(order.begin(), order.begin() + singles, [&](std::uint32_t a, std::uint32_t b) {
    if (tally[a].size != tally[b].size) return tally[a].size > tally[b].size;
    return tally[a].smallest < tally[b].smallest;
  });
  const auto by_smallest = [&](std::uint32_t a, std::uint32_t b) {
    return tally[a].smallest < tally[b].smallest;
  };
  if (!std::is_sorted(order.begin() + singles, order.end(), by_smallest)) {
    std::sort(order.begin() + singles, order.end(), by_smallest);
  }
  // Component c's position (in the roots' numbers, no longer read) and, reusing its size, the
  // place of its next member.
  LargeVector<std::uint32_t>& position = number_of_root;
  std::uint32_t first = 0;
  for (std::size_t p = 0; p < order.size(); ++p) {
    const std::uint32_t c = order[p];
    position[c] = static_cast<std::uint32_t>(p);
    const std::uint32_t members = tally[c].size;
    tally[c].size = first;
    first += members;
  }
  ComponentMembers out;
  out.nodes.resize(n);
  out.positions.resize(n);
  for (std::size_t v = 0; v < n; ++v) {
    const std::uint32_t c = number[v];
    const std::uint32_t at = tally[c].size++;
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
