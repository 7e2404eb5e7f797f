#pragma once
// The writes of the storage dispatch: adding nodes and edges, installing column stores and
// collapsing a fork, for every kind of backend.
//
// Memory and Mapped graphs are shared copy-on-write: a write first makes the graph private (takes
// it over when the backend's handle is its only holder, `sole_owner`, else replaces the handle by
// one to a copy; a copy starts with empty caches and no journal), so other holders never see the
// change. A Forked backend takes node inserts into its overlay; the first edge insert collapses it
// into a Memory backend (`flatten_fork`) because a fork holds no edges. A Recording wrapper adds
// through its inner backend and journals what was added. Every insert empties the caches it could
// make stale (peer counts, connection indexes, string indexes) and, when the graph keeps a change
// journal, appends the insertion to it.
//
// Errors are values: an allocation that fails while the graph grows, an exhausted u32 index space
// (the all-ones index means "none") and an edge whose endpoints are not both live nodes. A failed
// write leaves the backend as it was.
//
// Thread safety: every write needs the backend exclusively.

#include <cstdint>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine {

// The index of the new node. Forked: one past the fork's last node (base bound + appended count);
// Memory, Mapped: the vacant slot at the head of the free list, else a new slot at the end.
[[nodiscard]] Result<std::uint32_t, IoError> backend_add_node(GraphBackend& backend,
                                                              NodeRecord record);

// The index of the new edge from `source` to `target`; a Forked backend is collapsed first, so the
// index is valid in the Memory backend that results.
[[nodiscard]] Result<std::uint32_t, IoError> backend_add_edge(GraphBackend& backend,
                                                              std::uint32_t source,
                                                              std::uint32_t target,
                                                              EdgeRecord record);

// Replaces a Forked backend (inside any wrappers) by a Memory backend over a graph holding every
// node and edge the fork showed, at the same indexes, with the fork's column stores and journal.
// The base is taken over in place when the fork is its only holder, else copied. Other kinds are
// left unchanged.
[[nodiscard]] Status<IoError> flatten_fork(GraphBackend& backend);

// Installs `store` as the column store of a node type, releasing the one it replaces.
[[nodiscard]] Status<IoError> backend_column_store_set(GraphBackend& backend,
                                                       std::uint64_t node_type,
                                                       ColumnStoreHandle store);

// Makes a shared graph private (see above) and returns it; a null handle gets a new empty graph.
[[nodiscard]] Result<MemoryGraph*, IoError> make_private(MemoryGraphHandle& handle);
[[nodiscard]] Result<MappedGraph*, IoError> make_private(MappedGraphHandle& handle);

}  // namespace tarnel::engine
