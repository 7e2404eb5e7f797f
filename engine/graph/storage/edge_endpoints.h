#pragma once
// The endpoints of an edge and the bound of a backend's edge indexes, on every backend.
//
// Slot-graph backends (and the base of a fork, which holds its edges) answer from their edge
// slots; a disk graph from its endpoint records, appended and pending ones included.
//
// Thread safety: reads only; may run concurrently through shared references.

#include <cstdint>
#include <optional>
#include <utility>

#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine {

// (source, target) of a live edge; none for an unknown, vacant or deleted edge.
[[nodiscard]] std::optional<std::pair<std::uint32_t, std::uint32_t>> backend_edge_endpoints(
    const GraphBackend& backend, std::uint32_t edge);

// One past the highest edge index the backend may hold; every live edge lies below it.
[[nodiscard]] std::uint64_t backend_edge_bound(const GraphBackend& backend);

}  // namespace tarnel::engine
