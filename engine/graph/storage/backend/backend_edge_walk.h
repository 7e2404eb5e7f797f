#pragma once
// A walk over every live edge of a backend, in ascending edge index order.
//
// Slot-graph backends (Memory, Mapped) yield their occupied edge slots; a Disk backend yields each
// edge index up to its edge bound (and up to `next_edge_idx` when edges are pending) whose
// endpoint record is not deleted. Endpoints are yielded as stored: a Disk edge may name a node
// that is no longer live, and callers that need node types test them.
//
// Thread safety: reads only; may run on many threads at once. No node or edge record is borrowed.

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_parts.h"

namespace tarnel::engine {

namespace edge_walk_detail {

// Calls `visit` with the arguments; true when the walk goes on (a visitor that returns a bool
// ends the walk with false).
template <class Visit, class... Args>
bool visit_goes_on(Visit& visit, Args... args) {
  if constexpr (std::is_same_v<std::invoke_result_t<Visit&, Args...>, bool>) {
    return visit(args...);
  } else {
    visit(args...);
    return true;
  }
}

}  // namespace edge_walk_detail

// Calls visit(edge, source, target, connection type key) for every live edge; a visitor that
// returns a bool stops the walk by returning false.
template <class Visit>
void backend_for_each_edge(const GraphBackend& backend, Visit&& visit) {
  using edge_walk_detail::visit_goes_on;
  const backend_detail::Parts parts = backend_detail::parts_of(backend);
  if (parts.slots != nullptr) {
    const StableGraph& slots = *parts.slots;
    for (std::uint32_t edge = 0; edge < slots.edge_bound(); ++edge) {
      const EdgeRecord* record = slots.edge_weight(edge);
      if (record == nullptr) continue;
      const auto ends = slots.edge_endpoints(edge);
      if (!visit_goes_on(visit, edge, ends->first, ends->second, record->connection_type)) return;
    }
    return;
  }
  if (parts.disk != nullptr) {
    const DiskGraph& disk = *parts.disk;
    const std::uint64_t bound = std::min<std::uint64_t>(
        std::max<std::uint64_t>(disk.edge_bound(), disk.next_edge_idx), 0xFFFFFFFFull);
    for (std::uint64_t edge = 0; edge < bound; ++edge) {
      const EdgeEndpoint end = disk_edge_endpoint(disk, static_cast<std::uint32_t>(edge));
      if (end.is_deleted()) continue;
      if (!visit_goes_on(visit, static_cast<std::uint32_t>(edge), end.source, end.target,
                         InternedKey(end.connection_type))) {
        return;
      }
    }
  }
}

// Calls visit(source, target, connection type key) for every live edge, in the order of
// `backend_for_each_edge`; a visitor that returns a bool stops the walk by returning false.
template <class Visit>
void backend_live_edges(const GraphBackend& backend, Visit&& visit) {
  backend_for_each_edge(backend, [&visit](std::uint32_t, std::uint32_t source, std::uint32_t target,
                                          InternedKey type) {
    return edge_walk_detail::visit_goes_on(visit, source, target, type);
  });
}

}  // namespace tarnel::engine
