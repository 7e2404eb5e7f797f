#pragma once
// The viewer's reads of single nodes, on whichever storage backend the graph uses (memory, forked
// overlay, mapped, disk; wrappers looked through). Most are the engine's own and are called as
// they are:
//
//   locating a node     engine::storage_resolve_node (a NodeView: record, type store, row; none
//                       for an index past the end or a deleted node; an overlay's record wins)
//   a node's id         engine::backend_node_id_value (a null id in a columnar record is read from
//                       the type's column store at the node's row)
//   outgoing relations  engine::storage_outgoing_edges_iter
//
// What the viewer adds is the type name of a node, which decides whether a node exists in this
// snapshot, and the type name of an edge. The graph is read-only while the viewer runs; these take
// no lock.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "visual-core/model/core_error.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::visual {

// The node's type name, borrowed from the graph's interner (its texts never move); none when no
// live node has that index. A type key the interner lacks is the internal error "InternedKey {}
// not found in StringInterner ({} entries)".
[[nodiscard]] std::expected<std::optional<std::string_view>, CoreError> view_node_type_name(
    const engine::DirGraph& graph, std::uint32_t node);

// The relationship type of a live edge, read under a read scope of a disk graph's arena; none when
// its record cannot be read. A type key the interner lacks is the same internal error.
[[nodiscard]] std::expected<std::optional<std::string>, CoreError> view_edge_type_name(
    const engine::DirGraph& graph, std::uint32_t edge);

}  // namespace tarnel::visual
