#pragma once
// A walk over every live edge of a backend, in ascending edge index order.
//
// Slot-graph backends (Memory, Mapped) yield their occupied edge slots; a Disk backend yields each
// edge index up to its edge bound (and up to `next_edge_idx` when edges are pending) whose
// endpoint record is not deleted. Endpoints are yielded as stored: a Disk edge may name a node
// that is no longer live, and callers that need node types test them.
//
// `backend_edges_in` (and `backend_live_edges_in`, without the edge index) walks one range of
// edge indexes the same way, so that ranges that cover [0, `backend_edge_walk_bound`) meet every
// edge `backend_for_each_edge` meets, in the same order when taken in ascending order: callers
// split one walk over many threads this way.
//
// Thread safety: reads only; may run on many threads at once. No node or edge record is borrowed.

#include <algorithm>
#include <cstdint>
#include <span>
#include <type_traits>

#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_parts.h"

namespace tarnel::engine {

namespace edge_walk_detail {

// Calls `visit` with the arguments; true when the walk goes on (a visitor that returns a bool
// ends the walk with false).
template <class Visit, class... Args>
[[gnu::always_inline]] inline bool visit_goes_on(Visit& visit, Args... args) {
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

// One past the highest edge index that `backend_for_each_edge` may visit.
[[nodiscard]] inline std::uint64_t backend_edge_walk_bound(const GraphBackend& backend) {
  const backend_detail::Parts parts = backend_detail::parts_of(backend);
  if (parts.slots != nullptr) return parts.slots->edge_bound();
  if (parts.disk != nullptr) {
    const DiskGraph& disk = *parts.disk;
    return std::min<std::uint64_t>(std::max<std::uint64_t>(disk.edge_bound(), disk.next_edge_idx),
                                   0xFFFFFFFFull);
  }
  return 0;
}

// Calls visit(edge, source, target, connection type key) for every live edge whose index lies in
// [begin, end), ascending; the edges and endpoints are those of `backend_for_each_edge`, and a
// visitor that returns a bool stops the walk by returning false. The stored arrays are read in
// place: a slot graph's link and weight arrays, a disk graph's mapped endpoint array while no
// edge is deleted by the overlay.
template <class Visit>
void backend_edges_in(const GraphBackend& backend, std::uint64_t begin, std::uint64_t end,
                      Visit&& visit) {
  using edge_walk_detail::visit_goes_on;
  end = std::min(end, backend_edge_walk_bound(backend));
  const backend_detail::Parts parts = backend_detail::parts_of(backend);
  if (parts.slots != nullptr) {
    const StableGraph& slots = *parts.slots;
    for (std::uint64_t at = begin; at < end; ++at) {
      const auto edge = static_cast<std::uint32_t>(at);
      const auto& links = slots.edge_links(edge);
      if (links.source == kNoIndex) continue;  // a vacant slot
      if (!visit_goes_on(visit, edge, links.source, links.target,
                         slots.live_edge_weight(edge).connection_type)) {
        return;
      }
    }
    return;
  }
  if (parts.disk != nullptr) {
    const DiskGraph& disk = *parts.disk;
    std::uint64_t at = begin;
    if (disk.deleted_edges.empty()) {
      const std::span<const EdgeEndpoint> stored = disk.arrays.edge_endpoints.as_slice();
      for (const std::uint64_t last = std::min<std::uint64_t>(end, stored.size()); at < last;
           ++at) {
        const EdgeEndpoint& ends = stored[at];
        if (ends.is_deleted()) continue;
        if (!visit_goes_on(visit, static_cast<std::uint32_t>(at), ends.source, ends.target,
                           InternedKey(ends.connection_type))) {
          return;
        }
      }
    }
    for (; at < end; ++at) {
      const EdgeEndpoint ends = disk_edge_endpoint(disk, static_cast<std::uint32_t>(at));
      if (ends.is_deleted()) continue;
      if (!visit_goes_on(visit, static_cast<std::uint32_t>(at), ends.source, ends.target,
                         InternedKey(ends.connection_type))) {
        return;
      }
    }
  }
}

// As `backend_edges_in`, calling visit(source, target, connection type key).
template <class Visit>
void backend_live_edges_in(const GraphBackend& backend, std::uint64_t begin, std::uint64_t end,
                           Visit&& visit) {
  backend_edges_in(
      backend, begin, end,
      [&visit](std::uint32_t, std::uint32_t source, std::uint32_t target, InternedKey type) {
        return edge_walk_detail::visit_goes_on(visit, source, target, type);
      });
}

}  // namespace tarnel::engine
