#pragma once
// The Mapped backend: the slot graph of a Memory graph with column stores that live in mapped
// files, and a per-connection-type connection index (sorted adjacency and counts per node) so that
// typed edge counts and peer counts need no scan of all edges.
//
// Held through a shared handle and immutable while shared; its caches are internally locked and
// filled lazily by readers. A copy shares the column stores and starts with empty caches.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/deadline.h"
#include "engine/base/result.h"
#include "engine/graph/storage/backend/memory_graph.h"

namespace tarnel::engine {

// Node → its edges of one type in one direction: keys ascending, offsets[i] .. offsets[i+1] the
// positions of keys[i]'s edges (ascending edge indexes) in `edges`.
struct SortedAdjacency {
  std::vector<std::uint32_t> keys;
  std::vector<std::uint32_t> offsets{0};
  std::vector<std::uint32_t> edges;

  // The edges of `node`, empty when it has none.
  [[nodiscard]] std::pair<std::uint32_t, std::uint32_t> range_of(std::uint32_t node) const;
};

struct ConnectionIndex {
  SortedAdjacency outgoing;  // keyed by source
  SortedAdjacency incoming;  // keyed by target
  PeerCounts target_counts;
  PeerCounts source_counts;
};

struct StringIndex;  // a property string index (property-index lookups)
using StringIndexHandle = std::shared_ptr<const StringIndex>;

struct MappedGraph {
  StableGraph graph;
  std::vector<std::uint32_t> node_index_list;
  std::vector<std::uint32_t> edge_index_list;
  bool compact = false;
  ColumnStoreTable column_stores;
  mutable LazyCache<std::uint64_t, ConnectionIndex> connection_indexes;
  // String-index handles keyed by a pair of names and by one property name; a later insert
  // replaces an earlier one.
  mutable LazyCache<std::string, StringIndex, CacheRace::TakeLast> pair_string_indexes;
  mutable LazyCache<std::string, StringIndex, CacheRace::TakeLast> property_string_indexes;
  JournalSlot journal;  // a copy starts without one
};

using MappedGraphHandle = std::shared_ptr<MappedGraph>;

// The connection index of type t, built on first use and cached (an earlier insert wins).
[[nodiscard]] std::shared_ptr<const ConnectionIndex> mapped_connection_index(const MappedGraph& g,
                                                                             std::uint64_t t);

// Edge counts as `slot_graph_count_node_edges`; with a type, from the connection index.
[[nodiscard]] Result<std::uint64_t, std::string> mapped_count_node_edges(
    const MappedGraph& g, std::uint32_t n, Direction dir, std::optional<std::uint64_t> t,
    std::optional<std::uint64_t> p, bool exclude_self_loops, Deadline deadline);

// Copies of the connection index's counts: keyed by target, or by source when asked.
[[nodiscard]] PeerCounts mapped_peer_counts(const MappedGraph& g, std::uint64_t t);
[[nodiscard]] PeerCounts mapped_peer_counts_keyed(const MappedGraph& g, std::uint64_t t,
                                                  bool by_source);

}  // namespace tarnel::engine
