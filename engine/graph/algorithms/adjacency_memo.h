#pragma once
// The adjacency the graph algorithms keep with a graph between calls: the lists one call built
// for its scope (PageRank's in-lists, the neighbour lists of k-core and of the triangle counts),
// handed to the next call with the same scope instead of a new walk over every edge.
//
// A graph is read only once it is shared (dir_graph.h), so its edges, and the lists made of them,
// stay as they are; the edge-type counts rest on the same (dir_graph_caches.h). A kept entry is
// nevertheless handed out only while the backend's node bound, edge walk bound and live edge
// count are those it was built at, and `invalidate_edge_caches` drops every entry.
//
// An entry is found by the kind of its lists, the scoped node list (compared whole, so the lists'
// local indices mean the same nodes) and the connection type keys (compared as listed). Entries of
// more than `kAdjacencyMemoEntryBytes` are not kept; the graph keeps at most
// `kAdjacencyMemoEntries` entries and `kAdjacencyMemoBytes` in all, the entry used longest ago
// dropped first.
//
// Thread safety: every find and keep locks the graph's memo; entries are shared and never
// changed, so a call goes on using an entry that another call has dropped meanwhile.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/algorithms/large_vector.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::algorithms {

inline constexpr std::size_t kAdjacencyMemoEntries = 4;
inline constexpr std::uint64_t kAdjacencyMemoEntryBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kAdjacencyMemoBytes = std::uint64_t{512} << 20;

enum class AdjacencyKind : std::uint8_t {
  PageRankInLists,      // pagerank.cpp's layout
  ScanOrderNeighbours,  // `ScanOrderAdjacency`
};

struct AdjacencyMemoKey {
  AdjacencyKind kind = AdjacencyKind::PageRankInLists;
  LargeVector<std::uint32_t> nodes;
  std::optional<ConnectionTypeKeys> keys;
};

// The entry kept for `key`, or null.
[[nodiscard]] std::shared_ptr<const void> adjacency_memo_find_untyped(const DirGraph& graph,
                                                                      const AdjacencyMemoKey& key);

// The same as the type kept under the key's kind, which `T` must be.
template <class T>
[[nodiscard]] std::shared_ptr<const T> adjacency_memo_find(const DirGraph& graph,
                                                           const AdjacencyMemoKey& key) {
  return std::static_pointer_cast<const T>(adjacency_memo_find_untyped(graph, key));
}

// Keeps `lists` (of `bytes` bytes) under `key`, replacing an entry with an equal key.
void adjacency_memo_keep(const DirGraph& graph, AdjacencyMemoKey key,
                         std::shared_ptr<const void> lists, std::uint64_t bytes);

// The number of entries the graph keeps (for tests).
[[nodiscard]] std::size_t adjacency_memo_size(const DirGraph& graph);

// The bytes of a vector's elements.
template <class T, class Allocator>
[[nodiscard]] std::uint64_t vector_bytes(const std::vector<T, Allocator>& items) {
  return static_cast<std::uint64_t>(items.size()) * sizeof(T);
}

}  // namespace tarnel::engine::algorithms
