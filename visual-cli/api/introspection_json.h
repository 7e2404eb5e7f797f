#pragma once
// The "schema" document of GET `/api/describe`: the graph's schema overview as a JSON value tree
// (keys in ascending byte order at every level, as every tree is written).
//
//   {"connection_types": [{"count","property_names","source_types","target_types","type"}],
//    "edge_count", "indexes": ["Type.prop [range]", …], "node_count",
//    "node_types": [{"count","properties": {name: recorded type text},"type"}]}
//
// Node and connection types come sorted by name from the overview; an index is listed as
// "{type}.{property} [vector]", "… [range]" or "… [text]", a deferred one as "{name} [deferred]"
// (equality and composite indexes, once built, are lookups rather than schema and are not listed).
// The counts are the graph's live nodes and edges.
//
// Thread safety: reads a shared graph; run it on the blocking pool, the overview walks every type.

#include <expected>
#include <string>

#include "engine/base/json/value_tree.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::server {

// The document of `graph`. Fails only when a connection type key cannot be named (the interner's
// internal error, as its text).
[[nodiscard]] std::expected<engine::json::Value, std::string> introspection_to_json(
    const engine::DirGraph& graph);

}  // namespace tarnel::server
