#pragma once
// Per-node lists of local indices placed from one walk over a graph's live edges, the walk split
// over the query pool.
//
// An edge is kept when its connection type is in the key list (when one is given) and both its
// endpoints have a local index. With `EdgeListSides::Incoming` a kept edge u→v lists u at v
// (self-loops included); with `EdgeListSides::BothEnds` a kept edge s→t that is no self-loop lists
// t at s and s at t. Each list holds its entries in the order the edges come in the walk
// (`backend_for_each_edge`'s ascending edge order), repeats included: whatever the number of
// threads, the lists are the same, entry for entry.
//
// With the pool, the edge index range is cut into as many consecutive ranges as the pool has
// threads (no more than one per 2^16 edge indexes); each range is walked on its own with counts
// per node of its own, the counts are then summed per node and every range places its kept edges
// at the positions its earlier ranges leave it. All large arrays are allocated by the calling
// thread.
//
// The walk tests the deadline after every 2^20 live edges of each range (counted before any
// filter); a stop ends the build without lists.
//
// Reads only; the caller holds a read scope of a disk graph's keep-alive arena.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/base/call_deadline.h"
#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/algorithms/large_vector.h"

namespace tarnel::engine::algorithms {

enum class EdgeListSides {
  Incoming,  // u→v lists u at v
  BothEnds,  // s→t lists t at s and s at t; self-loops are dropped
};

struct EdgeListsRequest {
  std::span<const std::uint32_t> local;      // node index → local index, or kOutOfScope
  std::size_t nodes = 0;                     // the local index count
  const ConnectionTypeKeys* keys = nullptr;  // nullptr: every connection type
  EdgeListSides sides = EdgeListSides::Incoming;
  bool out_degrees = false;  // also count the kept edges leaving each node
  bool pooled = false;       // false: everything on the calling thread
  // Pooled, the number of ranges (at most one per edge index); 0: one per pool thread, each of at
  // least 2^16 edge indexes. The lists do not depend on it.
  std::uint64_t ranges = 0;
};

// Local index v's list is `entries[offsets[v] .. offsets[v + 1])`; `out_degree` (when asked)
// holds the kept edges per source.
struct EdgeLists {
  LargeVector<std::uint64_t> offsets;
  LargeVector<std::uint32_t> entries;
  LargeVector<std::uint32_t> out_degree;
};

// None when the deadline stopped the walk.
[[nodiscard]] std::optional<EdgeLists> build_edge_lists(const DirGraph& graph,
                                                        const EdgeListsRequest& request,
                                                        const CallDeadline& deadline);

}  // namespace tarnel::engine::algorithms
