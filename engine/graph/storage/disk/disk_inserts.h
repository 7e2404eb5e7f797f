#pragma once
// Adding nodes and edges to a disk graph without rewriting its arrays.
//
// A new node takes the most recently freed node index (an override of a stored slot, or an
// appended slot rewritten in place), else the next index past the node bound. A node record with
// its own property map gets a new row at the end of its type's column store (a store is made for a
// type that has none) holding its properties, title and, where the store reads ids from its own
// column, its id; a columnar record keeps the row it names.
//
// A new edge takes index `next_edge_idx`. Normally its endpoint is appended and it joins the
// overflow adjacency of both endpoints, so every edge accessor sees it at once. In deferred-bulk
// mode (`DiskGraph::deferred_bulk`) it only goes to the graph's pending-edge file, to be folded
// into the arrays later: its index then resolves through the pending edges, and it joins no
// adjacency. An ordinary insert first folds pending edges into the side tables, so edge indexes
// stay dense.
//
// Every insert except a deferred-bulk edge first flushes the dirty records (disk_flush.h), which
// empties the keep-alive arena.
//
// Errors: a growth failure (allocation, the pending file cannot be made or grow) and an exhausted
// u32 index space are error values; the graph is then as it was before the call (apart from a
// flush that completed).
//
// Thread safety: exclusive access to the graph.

#include <cstdint>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/storage/disk/disk_graph.h"
#include "engine/graph/storage/node_record.h"

namespace tarnel::engine {

struct DiskEdgeData {
  PropertyList properties;
  std::uint64_t connection_type = 0;
};

// The new node's index.
[[nodiscard]] Result<std::uint32_t, IoError> disk_insert_node(DiskGraph& g, NodeRecord record);

// The new edge's index (the `next_edge_idx` before the call).
[[nodiscard]] Result<std::uint32_t, IoError> disk_insert_edge(DiskGraph& g, std::uint32_t source,
                                                              std::uint32_t target,
                                                              DiskEdgeData data);

// Moves the pending edges of deferred-bulk mode into the appended endpoints and the overflow
// adjacency, in index order, and removes the pending file. Nothing changes on error.
[[nodiscard]] Status<IoError> disk_fold_pending_edges(DiskGraph& g);

}  // namespace tarnel::engine
