#pragma once
// Stored nodes and edges as self-contained query values.
//
// A node value shows the node's id, title and type name beside its stored properties ("id",
// "title" and "type" first; a stored "type" overrides the type name), leaves out the bookkeeping
// names ("git_sha", "updated_at", "modified_by") and the reserved names among the stored
// properties, and adds the type's declared title and id fields as aliases. For column-stored
// nodes it also shows the derived names that the type's metadata lists (label names, spatial
// names) when they have a value. A relationship value carries the edge's stored properties
// without the bookkeeping names.
//
// A node type, label or connection type key that the interner does not know marks a damaged
// graph: it comes back as the interner's `Internal` error, never as a crash. Property keys
// without a name are skipped.
//
// Disk-graph records are read inside a read scope that each call opens for itself; the caller
// of `build_node_value` keeps the scope its view came from open.
//
// Thread safety: reads only; may run concurrently through shared references to the graph.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine {

struct DirGraph;

// The value of node `node`, read through `view`. Requires: the node exists and `view` is its view.
[[nodiscard]] std::expected<NodeValue, EngineError> build_node_value(std::uint32_t node,
                                                                     const NodeView& view,
                                                                     const DirGraph& graph);

// The value of edge `edge`; none when the edge is not live.
[[nodiscard]] std::expected<std::optional<RelValue>, EngineError> build_rel_value(
    std::uint32_t edge, const DirGraph& graph);

// One property of an edge: "type" and "connection_type" give the connection type name whatever
// the edge stores; any other name the first stored entry with its key. Null when the edge is not
// live or has no such entry. Bookkeeping names are readable here.
[[nodiscard]] std::expected<Value, EngineError> edge_property_by_name(const DirGraph& graph,
                                                                      std::uint32_t edge,
                                                                      std::string_view name);

// The text of each key as a String value, in order.
[[nodiscard]] std::expected<std::vector<Value>, EngineError> interned_keys_to_string_values(
    const DirGraph& graph, const std::vector<InternedKey>& keys);

}  // namespace tarnel::engine
