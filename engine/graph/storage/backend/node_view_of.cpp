/*
 * Decodes the record from the columns of a disk graph if the backend has one, and otherwise copies
 * the node slot, a null slot becoming none.
 */
#include "engine/graph/storage/backend/node_view_of.h"

#include "engine/graph/storage/disk/disk_records.h"

namespace tarnel::engine {

std::optional<NodeRecord> node_view_of(const GraphBackend& backend, std::uint32_t node) {
  if (const DiskGraph* disk = backend_disk_graph(backend)) return decode_node_record(*disk, node);
  const NodeRecord* record = backend_node_slot(backend, node);
  if (record == nullptr) return std::nullopt;
  return *record;
}

}  // namespace tarnel::engine
