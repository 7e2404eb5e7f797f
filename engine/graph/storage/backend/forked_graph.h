#pragma once
// The Forked backend: a copy-on-write overlay of node records over a shared Memory graph.
//
// A fork lets a writer change and append nodes without copying a base graph that others still
// hold. The overlay holds the records of changed base nodes and of every appended node; the base
// is read-only while shared. Appended nodes take the indexes b, b + 1, ... where b (the base
// bound) is one past the last occupied base slot, and keep them when the fork is folded back into
// a Memory graph (`fold_fork_into`): an appended node is placed at exactly its index even when
// vacant base slots lie below b, which plain slot reuse would hand out instead.
//
// A fork never holds edges: the base's edges are the fork's edges. The fork's column-store table
// is the only one its reads consult, so it holds the stores of the base's node types too.
//
// Thread safety: reads may run concurrently; every write needs the fork exclusively.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/storage/journal/change_journal.h"
#include "engine/graph/storage/backend/memory_graph.h"
#include "engine/graph/storage/seeded_hash.h"

namespace tarnel::engine {

struct ForkedGraph {
  std::vector<std::uint32_t> node_index_list;
  std::vector<std::uint32_t> edge_index_list;
  bool compact = false;
  MemoryGraphHandle base;
  U32Map<NodeRecord> overlay;
  ColumnStoreTable column_stores;
  JournalSlot journal;
  std::uint32_t appended_count = 0;
};

// A fork over a shared base: the base's index lists, compact flag and column-store handles, an
// empty overlay, no journal. A null base forks an empty graph.
[[nodiscard]] ForkedGraph fork_memory_graph(MemoryGraphHandle base);

// One past the last occupied base node slot (0 for none), scanned from the end.
[[nodiscard]] std::uint32_t fork_base_bound(const ForkedGraph& fork);
// One past the last node the fork can hold: base bound + appended count.
[[nodiscard]] std::uint64_t fork_node_bound(const ForkedGraph& fork);
// The record a read sees: the overlay's, else the occupied base slot's; nullptr when not live.
[[nodiscard]] const NodeRecord* fork_node_record(const ForkedGraph& fork, std::uint32_t node);

// The node's overlay record, copied from the base on first use so that it may be changed; nullptr
// when the node is not live. Fails only when the copy cannot be allocated.
[[nodiscard]] Result<NodeRecord*, IoError> overlay_clone_node(ForkedGraph& fork,
                                                              std::uint32_t node);

// Applies the fork's changes to `target` (normally its base or a copy of it): appended nodes at
// their overlay indexes, changed base nodes replaced where the target still has them, the fork's
// column-store table and journal. Leaves the fork's overlay empty and its appended count 0. Errors
// name broken fork invariants, or an allocation that failed before anything changed.
[[nodiscard]] Result<MemoryGraph, IoError> fold_fork_into(ForkedGraph& fork, MemoryGraph target);

}  // namespace tarnel::engine
