#pragma once
// The parts of a resolved backend that the dispatch branches on. Internal to the dispatch.

#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::backend_detail {

struct Parts {
  const MemoryGraph* memory = nullptr;
  const MappedGraph* mapped = nullptr;
  const DiskGraph* disk = nullptr;
  const ForkedGraph* forked = nullptr;
  const StableGraph* slots = nullptr;       // Memory, Mapped, the base of a fork (its edges)
  const ColumnStoreTable* table = nullptr;  // every kind
};

[[nodiscard]] Parts parts_of(const GraphBackend& backend);
// The record of a live node of a slot-graph or Forked backend (overlay first), else nullptr.
[[nodiscard]] const NodeRecord* slot_node_record(const Parts& parts, std::uint32_t node);

}  // namespace tarnel::engine::backend_detail
