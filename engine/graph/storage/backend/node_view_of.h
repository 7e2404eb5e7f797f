#pragma once
// An owned copy of one node's record from whichever backend holds it.
//
// Disk: the record assembled from the disk graph's column stores. Forked: the overlay's own
// record first, then the base's. Memory and Mapped: the node slot. Recording wrappers are looked
// through. The copy holds the id and title values, the type key and the properties (the own map,
// or the row in the type's column store); it borrows nothing.
//
// Thread safety: a read of a shared backend.

#include <cstdint>
#include <optional>

#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/node_record.h"

namespace tarnel::engine {

// None for a free or deleted slot and for an index at or beyond the slot count.
[[nodiscard]] std::optional<NodeRecord> node_view_of(const GraphBackend& backend,
                                                     std::uint32_t node);

}  // namespace tarnel::engine
