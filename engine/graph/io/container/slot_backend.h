#pragma once
// The slot graph and column-store table of a Memory or Mapped backend, for the container loader's
// steps that rewrite node records and stores in place while the loading thread holds the only
// reference to the graph. Other backends are not visited.

#include <variant>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/mapped_graph.h"
#include "engine/graph/storage/backend/memory_graph.h"

namespace tarnel::engine {

template <class Visit>
void with_slot_backend(DirGraph& graph, Visit&& visit) {
  if (auto* memory = std::get_if<MemoryGraphHandle>(&graph.backend.handle)) {
    visit((*memory)->graph, (*memory)->column_stores);
  } else if (auto* mapped = std::get_if<MappedGraphHandle>(&graph.backend.handle)) {
    visit((*mapped)->graph, (*mapped)->column_stores);
  }
}

}  // namespace tarnel::engine
