#pragma once
// The viewer's reads of single nodes and edges, on whichever storage backend the graph uses
// (memory, forked overlay, mapped, disk; wrappers looked through). The rest of the viewer reaches
// the engine's storage only through this folder. Most reads are the engine's own, named here as
// the viewer uses them and inlined into their callers:
//
//   a read scope        view_read_scope: a disk graph's records, and the values borrowed from
//                       them, stay valid while it is open; none for the other backends
//   locating a node     view_resolve_node (a NodeView: record, type store, row; none for an index
//                       past the end or a deleted node; an overlay's record wins), read further
//                       with node_view_fields.h
//   an edge             view_edge_endpoints (source, target), view_edge_record (its record)
//   a node's edges      view_count_node_edges (of a type, to peers of a type)
//
// What the viewer adds is the type name of a node, which decides whether a node exists in this
// snapshot, the type name of an edge, and the node's "id" value. The graph is read-only while the
// viewer runs; these take no lock.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/deadline.h"
#include "engine/datatypes/value.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/edge_endpoints.h"
#include "visual-core/model/core_error.h"

namespace tarnel::visual {

// Opens a read scope of a disk graph's storage; none for other backends. Keep it open while
// records or values borrowed from them are in use.
[[nodiscard]] inline std::optional<engine::KeepAliveArena::ReadScope> view_read_scope(
    const engine::DirGraph& graph) {
  return engine::arena_begin_read(graph.backend);
}

// The live node at `node`, or none.
[[nodiscard]] inline std::optional<engine::NodeView> view_resolve_node(
    const engine::DirGraph& graph, std::uint32_t node) {
  return engine::storage_resolve_node(graph.backend, node);
}

// The node's type name, borrowed from the graph's interner (its texts never move); none when no
// live node has that index. A type key the interner lacks is the internal error "InternedKey {}
// not found in StringInterner ({} entries)".
[[nodiscard]] std::expected<std::optional<std::string_view>, CoreError> view_node_type_name(
    const engine::DirGraph& graph, std::uint32_t node);

// The node's "id" value: the stored id, or the id column of its type's column store when the
// stored one is null; null where the node has none, and none for a node that is not live.
[[nodiscard]] std::optional<engine::Value> view_node_id_value(const engine::DirGraph& graph,
                                                              std::uint32_t node);

// (source, target) of a live edge; none for an unknown, vacant or deleted edge.
[[nodiscard]] inline std::optional<std::pair<std::uint32_t, std::uint32_t>> view_edge_endpoints(
    const engine::DirGraph& graph, std::uint32_t edge) {
  return engine::backend_edge_endpoints(graph.backend, edge);
}

// The edge's record, nullptr when the edge is not live. On a disk graph it stays valid while the
// caller's read scope is open.
[[nodiscard]] inline const engine::EdgeRecord* view_edge_record(const engine::DirGraph& graph,
                                                                std::uint32_t edge) {
  return engine::backend_edge_record(graph.backend, edge);
}

// The relationship type of a live edge, read under a read scope of a disk graph's arena; none when
// its record cannot be read. A type key the interner lacks is the same internal error.
[[nodiscard]] std::expected<std::optional<std::string>, CoreError> view_edge_type_name(
    const engine::DirGraph& graph, std::uint32_t edge);

// The node's edges in `dir` that have the type `type` and whose peer has the node type
// `peer_type`; self-loops count. "Query timed out" when the deadline passes.
[[nodiscard]] inline engine::Result<std::uint64_t, std::string> view_count_node_edges(
    const engine::DirGraph& graph, std::uint32_t node, engine::Direction dir,
    std::optional<std::uint64_t> type, std::optional<std::uint64_t> peer_type,
    engine::Deadline deadline) {
  return engine::storage_count_node_edges(graph.backend, node, dir, type, peer_type,
                                          std::move(deadline));
}

}  // namespace tarnel::visual
