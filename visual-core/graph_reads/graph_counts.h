#pragma once
// The graph's totals and its node types as the type index lists them, as the type catalogue,
// search and property statistics read them. The totals come from the counters each storage
// backend keeps (no node or edge is visited); a type's members are its type index list. All are
// the engine's own reads, inlined into their callers.
//
// Entries borrow their names and lists from the graph's type index: they must not outlive the
// graph. Thread safety: reads only, without locking.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_counts.h"
#include "engine/graph/storage/disk/type_index.h"
#include "engine/graph/storage/disk/type_index_entries.h"

namespace tarnel::visual {

// The number of live nodes, engine record types included.
[[nodiscard]] inline std::uint64_t graph_node_total(const engine::DirGraph& graph) {
  return engine::backend_node_count(graph.backend);
}

// The number of live edges.
[[nodiscard]] inline std::uint64_t graph_edge_total(const engine::DirGraph& graph) {
  return engine::backend_edge_count(graph.backend);
}

// Each node type the type index lists, once, with its members: the types held in memory first,
// then the mapped directory's types that are neither held in memory nor removed.
[[nodiscard]] inline std::vector<engine::TypeIndexEntry> graph_type_entries(
    const engine::DirGraph& graph) {
  return engine::type_index_entries(graph.type_index);
}

// Whether the type index lists `type`.
[[nodiscard]] inline bool graph_type_listed(const engine::DirGraph& graph, std::string_view type) {
  return engine::type_index_contains(graph.type_index, type);
}

// The number of members the type index lists for `type`; none for a type it does not list.
[[nodiscard]] inline std::optional<std::uint64_t> graph_type_member_count(
    const engine::DirGraph& graph, std::string_view type) {
  const std::optional<engine::TypeNodeList> members =
      engine::type_index_lookup(graph.type_index, type);
  if (!members) return std::nullopt;
  return members->size();
}

}  // namespace tarnel::visual
