/*
 * Reads one stored counter through parts_of, so Recording wrappers are already looked through, and
 * an empty handle or baseless fork gives 0.
 */
#include "engine/graph/storage/backend/backend_counts.h"

#include "engine/graph/storage/backend/backend_parts.h"

namespace tarnel::engine {

std::uint64_t backend_edge_count(const GraphBackend& backend) {
  const backend_detail::Parts parts = backend_detail::parts_of(backend);
  if (parts.slots != nullptr) return parts.slots->edge_count();
  if (parts.disk != nullptr) return parts.disk->edge_count;
  return 0;
}

}  // namespace tarnel::engine
