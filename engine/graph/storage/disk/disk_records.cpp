/*
 * Builds node and edge records on demand from a disk graph's slots, endpoints, column stores and
 * edge property store. A node is decoded to a plain value first, and the retained form then moves
 * that value into the graph's arena. Edge reads ending in `_if_live` test the bound and the
 * deletion mark, then either build a retained record or ask the property store for one key.
 */
#include "engine/graph/storage/disk/disk_records.h"

#include "engine/graph/storage/column_reads.h"

namespace tarnel::engine {

std::optional<NodeRecord> decode_node_record(const DiskGraph& g, std::uint32_t node) {
  if (node >= g.node_bound()) return std::nullopt;
  const NodeSlot slot = disk_node_slot(g, node);
  if (!slot.is_live()) return std::nullopt;
  NodeRecord record;
  record.node_type = InternedKey(slot.node_type);
  // A map entry holding a null store counts as no store, so such a node gets the empty property
  // map.
  const auto it = g.column_stores.find(slot.node_type);
  if (it != g.column_stores.end() && it->second) {
    const ColumnStore& store = *it->second;
    record.set_id(column_store_id_value(store, slot.row).value_or(Value::null()));
    record.set_title(column_store_title_value(store, slot.row).value_or(Value::null()));
    record.set_row(slot.row);
  } else {
    record.set_own_properties(OwnProperties{});
  }
  return record;
}

const NodeRecord* disk_node_weight_retained(const DiskGraph& g, std::uint32_t node) {
  auto record = decode_node_record(g, node);
  if (!record) return nullptr;
  return &g.arena->retain_node(std::move(*record));
}

const EdgeRecord& disk_edge_weight(const DiskGraph& g, std::uint32_t edge) {
  EdgeRecord record;
  record.connection_type = InternedKey(disk_edge_endpoint(g, edge).connection_type);
  const auto& store = g.edge_properties;
  // Fewer than two offsets cover no edge, and markers carry no list, so without either source the
  // lookup could only answer none.
  if (store.stored_offsets_len() >= 2 || store.any_override_list()) {
    if (auto list = edge_property_lookup(store, edge)) record.properties = std::move(*list);
  }
  return g.arena->retain_edge(std::move(record));
}

const EdgeRecord* disk_edge_weight_if_live(const DiskGraph& g, std::uint32_t edge) {
  // The bound is tested first so that no endpoint is read for an edge at or past `next_edge_idx`.
  if (edge >= g.next_edge_idx || disk_edge_endpoint(g, edge).is_deleted()) return nullptr;
  return &disk_edge_weight(g, edge);
}

std::optional<Value> disk_edge_property_if_live(const DiskGraph& g, std::uint32_t edge,
                                                InternedKey key) {
  if (edge >= g.next_edge_idx || disk_edge_endpoint(g, edge).is_deleted()) return std::nullopt;
  return edge_property_find(g.edge_properties, edge, key);
}

const Value* disk_edge_property_borrowed_if_live(const DiskGraph& g, std::uint32_t edge,
                                                 InternedKey key) {
  if (edge >= g.next_edge_idx || disk_edge_endpoint(g, edge).is_deleted()) return nullptr;
  return edge_property_find_borrowed(g.edge_properties, edge, key);
}

}  // namespace tarnel::engine
