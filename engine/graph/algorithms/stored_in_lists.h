#pragma once
// The in-lists of a scoped node list read from the incoming adjacency a disk graph already stores,
// instead of a walk over every edge: `EdgeLists` equal, entry for entry, to those of
// `build_edge_lists` with `EdgeListSides::Incoming` and out-degrees (each list in ascending edge
// index order, the order of the walk).
//
// Only a disk graph whose stored arrays alone describe its edges qualifies: no edge deleted,
// added or pending since it was written, no overflow lists, no tombstone among the stored
// endpoints (the live edge count is the stored endpoint count), and an incoming entry array as
// long as the endpoint array. Each node's stored entries are read once: on the graph's first such
// read after opening from the array files in stretches (stored_reader.h), after it through the
// mappings. On the calling thread the lists are placed one after the other as they come; split
// over the pool, each list is placed where all the entries it could keep would fit and the lists
// are then moved together. A list stored in another order (sorted by connection type) is put in
// edge order.
//
// Reads only; the caller holds a read scope of a disk graph's keep-alive arena.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/algorithms/edge_lists.h"

namespace tarnel::engine::algorithms {

// None when the graph does not qualify. `local` maps node index → local index (`kOutOfScope`
// outside); `nodes` lists the scoped nodes by local index. `pooled`: split over the query pool.
[[nodiscard]] std::optional<EdgeLists> stored_in_lists(const DirGraph& graph,
                                                       std::span<const std::uint32_t> local,
                                                       std::span<const std::uint32_t> nodes,
                                                       const ConnectionTypeKeys* keys, bool pooled);

// Calls `visit(v, peers)` for each scoped local index v, in ascending order, with the local
// indices of the peers of v's stored incoming entries the walk keeps (an edge u→v of a wanted
// type with u scoped lists u at v, self-loops and repeats included), in stored order. Only where
// no entry of another type is read: without keys, or where the stored per-type counts narrow
// every scoped node's list. False, with nothing visited, when the graph does not qualify then.
[[nodiscard]] bool visit_stored_in_peers(
    const DirGraph& graph, std::span<const std::uint32_t> local,
    std::span<const std::uint32_t> nodes, const ConnectionTypeKeys* keys,
    const std::function<void(std::uint32_t, std::span<const std::uint32_t>)>& visit);

}  // namespace tarnel::engine::algorithms
