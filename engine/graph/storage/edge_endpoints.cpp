/*
 * Answers endpoint and bound queries from whichever storage parts_of reports, slots first, then
 * disk; with neither there are no endpoints and the bound is 0.
 */
#include "engine/graph/storage/edge_endpoints.h"

#include "engine/graph/storage/backend/backend_parts.h"

namespace tarnel::engine {

std::optional<std::pair<std::uint32_t, std::uint32_t>> backend_edge_endpoints(
    const GraphBackend& backend, std::uint32_t edge) {
  const backend_detail::Parts p = backend_detail::parts_of(backend);
  if (p.slots) return p.slots->edge_endpoints(edge);
  if (p.disk) {
    // The bound check comes before the record read; a record below the bound may still be marked
    // deleted.
    if (edge >= p.disk->next_edge_idx) return std::nullopt;
    const EdgeEndpoint ep = disk_edge_endpoint(*p.disk, edge);
    if (ep.is_deleted()) return std::nullopt;
    return std::pair{ep.source, ep.target};
  }
  return std::nullopt;
}

std::uint64_t backend_edge_bound(const GraphBackend& backend) {
  const backend_detail::Parts p = backend_detail::parts_of(backend);
  if (p.slots) return p.slots->edge_bound();
  if (p.disk) return p.disk->next_edge_idx;
  return 0;
}

}  // namespace tarnel::engine
