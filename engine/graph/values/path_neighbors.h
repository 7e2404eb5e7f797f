#pragma once
// The neighbours an unweighted path search follows from one node, in the one order every search
// of the engine depends on.
//
// With connection type keys, only edges whose type key is in the list qualify (the list is
// searched linearly; an empty list lets no edge qualify). Outgoing and incoming walks yield one
// neighbour per qualifying edge in the backend's adjacency order, so parallel edges repeat a
// neighbour and a self-loop yields the node itself. A walk in both directions yields every
// neighbour once: with keys the ascending list without repeats, without keys the backend's
// undirected neighbours as they come.
//
// A node index that names no node has no neighbours. Disk callers hold a read scope of the
// graph's keep-alive arena while they walk.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/base/result.h"
#include "engine/datatypes/interner.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine {

// Which edges a search follows from a node: both, from the node to the other end, or from the
// other end to the node.
enum class PathDirection : std::uint8_t { Both = 0, Outgoing = 1, Incoming = 2 };

// Swaps outgoing and incoming; keeps both.
[[nodiscard]] constexpr PathDirection reverse_direction(PathDirection direction) {
  switch (direction) {
    case PathDirection::Outgoing:
      return PathDirection::Incoming;
    case PathDirection::Incoming:
      return PathDirection::Outgoing;
    case PathDirection::Both:
      break;
  }
  return PathDirection::Both;
}

using ConnectionTypeKeys = std::vector<InternedKey>;

// The next edge of the cursor whose type key is one of `keys`: its target, respectively its
// source; none at the end of the node's edges.
[[nodiscard]] std::optional<std::uint32_t> typed_edge_target_next(NodeEdgeCursor& cursor,
                                                                  const ConnectionTypeKeys& keys);
[[nodiscard]] std::optional<std::uint32_t> typed_edge_source_next(NodeEdgeCursor& cursor,
                                                                  const ConnectionTypeKeys& keys);

// `keys` nullptr: every edge qualifies.
[[nodiscard]] std::vector<std::uint32_t> collect_out_neighbors(const GraphBackend& backend,
                                                               std::uint32_t node,
                                                               const ConnectionTypeKeys* keys);
[[nodiscard]] std::vector<std::uint32_t> collect_undirected_neighbors(
    const GraphBackend& backend, std::uint32_t node, const ConnectionTypeKeys* keys);
// The neighbours in the search order of `direction`.
[[nodiscard]] std::vector<std::uint32_t> path_neighbors(const GraphBackend& backend,
                                                        std::uint32_t node, PathDirection direction,
                                                        const ConnectionTypeKeys* keys);

// Calls visit(neighbour) once per neighbour of `path_neighbors`, in its order; `visit` returns a
// Status and the first error ends the walk.
template <class Visit>
[[nodiscard]] auto visit_path_neighbors(const GraphBackend& backend, std::uint32_t node,
                                        PathDirection direction, const ConnectionTypeKeys* keys,
                                        Visit&& visit) -> decltype(visit(std::uint32_t{})) {
  for (const std::uint32_t neighbour : path_neighbors(backend, node, direction, keys)) {
    auto done = visit(neighbour);
    if (!done.has_value()) return done;
  }
  return {};
}

}  // namespace tarnel::engine
