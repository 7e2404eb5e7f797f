#pragma once
// The parts of a resolved backend that the dispatch branches on. Internal to the dispatch.

#include "engine/graph/storage/backend.h"

namespace tarnel::engine::backend_detail {

struct Parts {
  const MemoryGraph* memory = nullptr;
  const MappedGraph* mapped = nullptr;
  const DiskGraph* disk = nullptr;
  const StableGraph* slots = nullptr;       // Memory, Mapped
  const ColumnStoreTable* table = nullptr;  // every kind
};

[[nodiscard]] Parts parts_of(const GraphBackend& backend);

}  // namespace tarnel::engine::backend_detail
