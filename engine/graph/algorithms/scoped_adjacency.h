#pragma once
// The undirected neighbour lists of a scoped node list: built once for every node from one scan
// of the live edges (`build_scoped_adjacency`), or asked node by node from the node's own edges
// (`ScopedNeighbours`, for mapped and disk graphs, where no full adjacency is materialised).
//
// Either way a node's list holds the local indices of the nodes joined to it by at least one
// edge in scope, in either direction, ascending (unless asked otherwise), each once, never the node
// itself: parallel edges and edges both ways count once, self-loops not at all. An edge is in scope
// when its connection type is in the key list (when one is given) and both its endpoints are
// scoped.
//
// Reads only; callers hold a read scope of a disk graph's keep-alive arena while they use them.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/call_deadline.h"
#include "engine/base/result.h"
#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/algorithms/large_vector.h"

namespace tarnel::engine::algorithms {

// The lists side by side: local index v's list is `targets[offsets[v] .. offsets[v + 1])`.
struct ScopedAdjacency {
  LargeVector<std::uint32_t> nodes;  // the scoped node list
  LargeVector<std::uint64_t> offsets;
  LargeVector<std::uint32_t> targets;

  [[nodiscard]] std::span<const std::uint32_t> neighbours(std::uint32_t local) const {
    return {targets.data() + offsets[local], targets.data() + offsets[local + 1]};
  }
};

// How a list's entries are laid out: ascending, or in the order the edge scan met them (for a
// caller that needs each neighbour once but in no order, which spares the sorts).
enum class NeighbourOrder { Ascending, Scan };

// The edge scan (`build_edge_lists`, split over the query pool from 4,096 scoped nodes) tests the
// deadline after every 2^20 live edges of each of its ranges (counted before any filter); a
// stop gives the CALL time-out text. From 4,096 scoped nodes ascending lists are sorted on the
// query pool, and with more than one pool thread scan-order lists are made unique there too;
// otherwise in one pass over them.
[[nodiscard]] Result<ScopedAdjacency, std::string> build_scoped_adjacency(
    const DirGraph& graph, LargeVector<std::uint32_t> nodes, const ConnectionTypeKeys* keys,
    const CallDeadline& deadline, NeighbourOrder order = NeighbourOrder::Ascending);

// The lists of `build_scoped_adjacency` in scan order, for a caller that reads each list whole.
struct ScanOrderAdjacency {
  ScopedAdjacency walked;

  [[nodiscard]] std::span<const std::uint32_t> neighbours(std::uint32_t local) const {
    return walked.neighbours(local);
  }
};

// The lists of `build_scoped_adjacency` in scan order; the same deadline tests.
[[nodiscard]] Result<ScanOrderAdjacency, std::string> build_scan_order_adjacency(
    const DirGraph& graph, LargeVector<std::uint32_t> nodes, const ConnectionTypeKeys* keys,
    const CallDeadline& deadline);

// The lists of `build_scan_order_adjacency`, kept with the graph for the next call with the same
// nodes and keys (adjacency_memo.h), or taken from an earlier one. Where a disk graph's stored
// in-lists qualify (stored_in_lists.h) and the lists hold fewer than 2^32 entries before their
// repeats are dropped, the lists are built from them instead: each list holds the same entries,
// in another order.
[[nodiscard]] Result<std::shared_ptr<const ScanOrderAdjacency>, std::string>
kept_scan_order_adjacency(const DirGraph& graph, LargeVector<std::uint32_t> nodes,
                          const ConnectionTypeKeys* keys, const CallDeadline& deadline);

struct ScopedNeighbours {
  const DirGraph* graph = nullptr;
  std::vector<std::uint32_t> nodes;
  LargeVector<std::uint32_t> local;  // the index map
  std::optional<ConnectionTypeKeys> keys;
};

[[nodiscard]] ScopedNeighbours scoped_neighbours_new(const DirGraph& graph,
                                                     std::vector<std::uint32_t> nodes,
                                                     std::optional<ConnectionTypeKeys> keys);

// Fills `out` (cleared first) with the neighbour list of local index `local`: the node's outgoing
// edges, then its incoming ones, mapped, filtered, sorted and made unique.
void scoped_neighbours_of(const ScopedNeighbours& scoped, std::uint32_t local,
                          std::vector<std::uint32_t>& out);

}  // namespace tarnel::engine::algorithms
