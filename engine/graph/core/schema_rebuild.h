#pragma once
// The rebuild of a graph's type schemas and type index after a single-file container load.
//
// Schemas come from the declared node type metadata and from the properties that nodes with their
// own property maps carry: a type's slots are its declared names in byte order, then each further
// key in order of the first node (by index) that carries it, ties within one node by ascending
// key value. Nodes whose properties live in column stores add no keys. Every declared name is
// interned, so it resolves even when no node carries it. The type index becomes one ascending
// node list per type that has nodes; removed types and any mapped type-index file are dropped.
//
// Runs on the loading thread while it holds the graph exclusively, before the graph is handed out.

#include "engine/base/engine_error.h"
#include "engine/base/result.h"

namespace tarnel::engine {

struct DirGraph;

// Rebuilds `graph.type_schemas` and `graph.type_index`. Fails with the interner's collision error
// for a declared name whose key another text holds, and with its not-found error for a node whose
// type key is not interned; the graph is not fit to hand out then.
[[nodiscard]] std::expected<void, EngineError> rebuild_type_schemas(DirGraph& graph);

}  // namespace tarnel::engine
