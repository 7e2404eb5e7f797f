#pragma once
// The scope of a graph algorithm and the scoped node list it becomes.
//
// An algorithm behind a CALL receives one of two scope forms. A `SetScope` (degree, closeness,
// betweenness, PageRank, label propagation) names a node set and connection type names; a
// `TypeScope` (k-core, components, triangles, clustering coefficient, eccentricity, diameter)
// names node types and connection type keys. Absent parts mean the whole graph. Neither form
// carries a direction: each algorithm fixes its own.
//
// The scoped node list gives every node in scope a dense local index (its position), which every
// per-node array of an algorithm uses; the index map turns a node index below the backend's node
// bound into that local index, `kOutOfScope` for nodes outside.
//
// Every function reads the graph and never changes it. Callers hold a read scope of a disk
// graph's keep-alive arena (`arena_begin_read`) for their whole run.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/datatypes/interner.h"
#include "engine/graph/algorithms/large_vector.h"
#include "engine/graph/values/path_neighbors.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::algorithms {

using NodeSet = std::unordered_set<std::uint32_t>;

// `listed`, when given, stands for `nodes`: the same members as a plain list (any order, repeats
// allowed), which spares a caller that has them listed the building of a hash set.
struct SetScope {
  std::optional<NodeSet> nodes;                              // absent: every node
  std::optional<std::vector<std::string>> connection_types;  // absent: every connection type
  std::optional<LargeVector<std::uint32_t>> listed;
};

struct TypeScope {
  std::optional<std::vector<std::string>> node_types;  // absent: every node
  std::optional<ConnectionTypeKeys> connection_types;  // absent: every connection type
};

inline constexpr std::uint32_t kOutOfScope = 0xFFFFFFFFu;

// Whether an edge of `type` passes the key list (nullptr: every type does); a linear scan.
[[nodiscard]] inline bool connection_type_in(const ConnectionTypeKeys* keys, InternedKey type) {
  if (keys == nullptr) return true;
  for (const InternedKey key : *keys) {
    if (key == type) return true;
  }
  return false;
}

// The live nodes in ascending index order, only those in `nodes` when it is given.
[[nodiscard]] std::vector<std::uint32_t> collect_scoped_nodes(const DirGraph& graph,
                                                              const NodeSet* nodes);

// The live nodes in ascending index order among those of `listed` (any order, repeats allowed):
// what `collect_scoped_nodes` gives for the set of the same members, on a large-array block.
[[nodiscard]] LargeVector<std::uint32_t> collect_listed_nodes(
    const DirGraph& graph, std::span<const std::uint32_t> listed);

// With node type names: the node lists of the named types concatenated in name order (a name met
// again, or unknown to the type index, adds nothing). Else with connection type keys: the
// endpoints of the edges of those types, each once, ascending. Else every live node, ascending.
[[nodiscard]] std::vector<std::uint32_t> collect_type_scope_nodes(
    const DirGraph& graph, const std::optional<std::vector<std::string>>& node_types,
    const ConnectionTypeKeys* keys);

// The same list on a large-array block, for a caller that keeps it to itself.
[[nodiscard]] LargeVector<std::uint32_t> collect_type_scope_node_list(
    const DirGraph& graph, const std::optional<std::vector<std::string>>& node_types,
    const ConnectionTypeKeys* keys);

// One entry per node index below the backend's node bound: the node's position in `nodes`, or
// `kOutOfScope`. Nodes at or above the bound are left out.
[[nodiscard]] LargeVector<std::uint32_t> local_index_map(const DirGraph& graph,
                                                         std::span<const std::uint32_t> nodes);

// The local index of `node` in `map`, or `kOutOfScope`.
[[nodiscard]] inline std::uint32_t local_index_of(std::span<const std::uint32_t> map,
                                                  std::uint32_t node) {
  return node < map.size() ? map[node] : kOutOfScope;
}

// Sorts ascending (an insertion sort below 21 entries) and drops repeated entries.
void sort_unique_neighbours(std::vector<std::uint32_t>& list);

}  // namespace tarnel::engine::algorithms
