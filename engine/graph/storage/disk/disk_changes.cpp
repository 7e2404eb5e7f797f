/*
 * Creates and edits the dirty records that hold pending changes to a disk graph's nodes and edges.
 * A materialize call returns the record already in the table or builds one from the stored data,
 * and disk_set_node_property then edits the node's record through the returned pointer. Allocation
 * failures are caught in each function and returned as disk_growth_error.
 */
#include "engine/graph/storage/disk/disk_changes.h"

#include <new>
#include <utility>

#include "engine/graph/storage/disk/disk_records.h"

namespace tarnel::engine {

IoError disk_growth_error() {
  return IoError::out_of_memory("memory allocation failed while changing the disk graph");
}

Status<IoError> disk_note_node_changes(DiskGraph& g, std::span<const std::uint32_t> nodes) {
  if (!g.property_indexes) return {};
  try {
    for (const std::uint32_t node : nodes) property_index_note_change(*g.property_indexes, node);
  } catch (const std::bad_alloc&) {
    return std::unexpected(disk_growth_error());
  }
  return {};
}

Result<EdgeRecord*, IoError> disk_materialize_edge(DiskGraph& g, std::uint32_t edge) {
  if (edge >= g.next_edge_idx) return nullptr;
  // The endpoint is checked before the dirty table, so a record left over from an edge deleted
  // since is not handed out.
  const EdgeEndpoint endpoint = disk_edge_endpoint(g, edge);
  if (endpoint.is_deleted()) return nullptr;
  if (const auto it = g.dirty_edges.find(edge); it != g.dirty_edges.end()) return &it->second;
  try {
    EdgeRecord record;
    record.connection_type = InternedKey(endpoint.connection_type);
    if (auto list = edge_property_lookup(g.edge_properties, edge)) {
      record.properties = std::move(*list);
    }
    // The record is complete before it is inserted, so a failed allocation while building it
    // leaves no half-made entry.
    return &g.dirty_edges.try_emplace(edge, std::move(record)).first->second;
  } catch (const std::bad_alloc&) {
    return std::unexpected(disk_growth_error());
  }
}

Result<NodeRecord*, IoError> disk_materialize_node(DiskGraph& g, std::uint32_t node) {
  const auto existing = g.dirty_nodes.find(node);
  // A record is reused only if it has its own property map and the node still has a type;
  // otherwise it is decoded again.
  if (existing != g.dirty_nodes.end() && existing->second.own_properties() != nullptr &&
      disk_node_type(g, node)) {
    return &existing->second;
  }
  try {
    auto record = decode_node_record(g, node);
    if (!record) return nullptr;
    record->set_own_properties(OwnProperties{});
    if (existing != g.dirty_nodes.end()) {
      // Assigning over the existing entry keeps it in place in the table.
      existing->second = std::move(*record);
      return &existing->second;
    }
    return &g.dirty_nodes.try_emplace(node, std::move(*record)).first->second;
  } catch (const std::bad_alloc&) {
    return std::unexpected(disk_growth_error());
  }
}

Status<IoError> disk_set_node_property(DiskGraph& g, std::uint32_t node, InternedKey key,
                                       Value value) {
  TARNEL_TRY(NodeRecord* const record, disk_materialize_node(g, node));
  if (record == nullptr) return {};
  try {
    // The map is present here, because disk_materialize_node returns only records that have one.
    record->own_properties_mut()->insert_or_assign(key, std::move(value));
  } catch (const std::bad_alloc&) {
    return std::unexpected(disk_growth_error());
  }
  return {};
}

}  // namespace tarnel::engine
