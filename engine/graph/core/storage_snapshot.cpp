/*
 * Moves the backend's read scope into a shared handle, so that copies share one scope instead of
 * opening more.
 */
#include "engine/graph/core/storage_snapshot.h"

#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine {

StorageSnapshot graph_storage_snapshot(const DirGraph& graph) {
  auto scope = arena_begin_read(graph.backend);
  if (!scope) return nullptr;
  return std::make_shared<const KeepAliveArena::ReadScope>(std::move(*scope));
}

}  // namespace tarnel::engine
