#pragma once

// The storage read snapshot of a graph as a handle that can be shared between the pieces of one
// piece of work (a query, a walk over the graph). Only a disk graph has one: while any copy of the
// handle lives, the disk records materialised for readers stay alive. Other backends hand out
// stable references anyway and give no handle.

#include <memory>

#include "engine/graph/storage/disk/disk_graph.h"

namespace tarnel::engine {

struct DirGraph;

using StorageSnapshot = std::shared_ptr<const KeepAliveArena::ReadScope>;

// A new read scope of the graph's disk storage, or null for every other backend. The scope closes
// when the last copy of the handle is dropped.
[[nodiscard]] StorageSnapshot graph_storage_snapshot(const DirGraph& graph);

}  // namespace tarnel::engine
