#pragma once
// The edge total of a storage backend, from the counter each backend keeps (no edge is visited).
// The node total is `backend_node_count` (backend.h).
//
// Thread safety: reads only, without locking.

#include <cstdint>

namespace tarnel::engine {

struct GraphBackend;

// Memory and Mapped: their slot graph's count; Forked: its base's (a fork holds no edges of its
// own); Disk: the disk graph's count. References to other backends are followed.
[[nodiscard]] std::uint64_t backend_edge_count(const GraphBackend& backend);

}  // namespace tarnel::engine
