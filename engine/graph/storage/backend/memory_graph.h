#pragma once
// The Memory backend: the whole topology in a slot graph in process memory, node properties in
// the records or in per-type column stores, and a cache of per-connection-type peer counts.
//
// A `MemoryGraph` is held through a shared handle and is immutable while shared; writers copy it
// first (the copy shares the column stores, copies every record and starts with an empty cache).
// The peer-count cache is filled lazily, one connection type at a time, and emptied by every edge
// insertion.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/deadline.h"
#include "engine/base/result.h"
#include "engine/graph/storage/journal/change_journal.h"
#include "engine/graph/storage/column_reads.h"
#include "engine/graph/storage/direction.h"
#include "engine/graph/storage/lazy_cache.h"
#include "engine/graph/storage/node_record.h"
#include "engine/graph/storage/peer_counts.h"
#include "engine/graph/storage/slot_graph.h"

namespace tarnel::engine {

using StableGraph = SlotGraph<NodeRecord, EdgeRecord>;
using PeerCountCache = LazyCache<std::uint64_t, PeerCountPair>;

struct MemoryGraph {
  StableGraph graph;
  std::vector<std::uint32_t> node_index_list;
  std::vector<std::uint32_t> edge_index_list;
  bool compact = false;
  ColumnStoreTable column_stores;
  mutable PeerCountCache peer_counts;  // internally locked; filled by readers
  JournalSlot journal;                 // a copy starts without one
};

using MemoryGraphHandle = std::shared_ptr<MemoryGraph>;

// Wraps a slot graph: empty index lists, compact when no vacant slot lies below the last occupied
// node and edge slots, no column stores, an empty cache.
[[nodiscard]] MemoryGraph memory_graph_from_stable_graph(StableGraph graph);

// Both sides of type t's peer counts, cached; "Query timed out" when the deadline passes during a
// build (nothing is cached then).
[[nodiscard]] Result<std::shared_ptr<const PeerCountPair>, std::string> memory_peer_counts(
    const MemoryGraph& g, std::uint64_t t, Deadline deadline);
// Copies of one side (keyed by target, or by source when asked), built without a deadline.
[[nodiscard]] PeerCounts memory_peer_counts_target(const MemoryGraph& g, std::uint64_t t);
[[nodiscard]] PeerCounts memory_peer_counts_side(const MemoryGraph& g, std::uint64_t t,
                                                 bool by_source);

// Empties a peer-count cache, keeping its table's capacity.
void clear_peer_count_cache(PeerCountCache& cache);

// The number of n's edges in a direction that pass the filters: type t, peer node type p, and,
// with `exclude_self_loops`, peers other than n. "Query timed out" when the deadline passes; the
// clock is read at the first edge and every 2^20 edges.
[[nodiscard]] Result<std::uint64_t, std::string> slot_graph_count_node_edges(
    const StableGraph& g, std::uint32_t n, Direction dir, std::optional<std::uint64_t> t,
    std::optional<std::uint64_t> p, bool exclude_self_loops, Deadline deadline);

}  // namespace tarnel::engine
