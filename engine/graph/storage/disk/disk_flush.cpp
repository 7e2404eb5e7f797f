#include "engine/graph/storage/disk/disk_flush.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/datatypes/value_compare.h"
#include "engine/graph/storage/column_reads.h"
#include "engine/graph/storage/disk/disk_changes.h"
#include "engine/graph/storage/disk/disk_column_writes.h"

namespace tarnel::engine {
namespace {

using NodeEntry = U32Map<NodeRecord>::node_type;

Value stored_title(const ColumnStore& store, std::uint32_t row) {
  return column_store_title_value(store, row).value_or(Value::null());
}

// Whether the record asks for a title write: it has an own map or a non-Null title, and that title
// differs from the stored one.
bool title_changes(const NodeRecord& record, const ColumnStore& store, std::uint32_t row) {
  if (record.own_properties() == nullptr && record.title().is_null()) return false;
  return !value_eq(record.title(), stored_title(store, row));
}

// The own map's pairs in key order, so columns are added in the same order on every run.
std::vector<std::pair<InternedKey, const Value*>> sorted_properties(const OwnProperties& own) {
  std::vector<std::pair<InternedKey, const Value*>> out;
  out.reserve(own.size());
  for (const auto& [key, value] : own) out.emplace_back(key, &value);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

// The group needs no write when every node is live, no record holds a property and no title
// differs from the stored one.
bool group_unchanged(const DiskGraph& g, const ColumnStore& store,
                     const std::vector<NodeEntry>& entries, const std::vector<std::size_t>& group) {
  for (const std::size_t i : group) {
    const NodeRecord& record = entries[i].mapped();
    const NodeSlot slot = disk_node_slot(g, entries[i].key());
    if (!slot.is_live()) return false;
    if (const auto* own = record.own_properties(); own != nullptr && !own->empty()) return false;
    if (title_changes(record, store, slot.row)) return false;
  }
  return true;
}

// The store's copy with the group's records written into it.
ColumnStore write_group(const DiskGraph& g, const ColumnStore& store,
                        const std::vector<NodeEntry>& entries,
                        const std::vector<std::size_t>& group) {
  ColumnStore copy = column_store_copy(store);
  for (const std::size_t i : group) {
    const NodeRecord& record = entries[i].mapped();
    const NodeSlot slot = disk_node_slot(g, entries[i].key());
    const std::uint32_t row = slot.row;
    if (!slot.is_live()) {
      if (row < copy.cleared.size()) copy.cleared[row] = 1;
      continue;
    }
    if (title_changes(record, copy, row)) disk_set_title(copy, row, record.title());
    if (const auto* own = record.own_properties()) {
      for (const auto& [key, value] : sorted_properties(*own)) {
        // Rows past the store are skipped: the write reports nothing.
        (void)column_store_set_property(copy, row, key, *value, std::nullopt);
      }
    }
  }
  return copy;
}

Status<IoError> flush_edge_records(DiskGraph& g) {
  while (!g.dirty_edges.empty()) {
    auto entry = g.dirty_edges.extract(g.dirty_edges.begin());
    const std::uint32_t edge = entry.key();
    PropertyList properties;
    try {
      // Copy the list and make room for the override first, so a failed allocation loses
      // nothing.
      properties = entry.mapped().properties.to_list();
      g.edge_properties.overrides.try_emplace(edge, std::nullopt);
    } catch (const std::bad_alloc&) {
      g.dirty_edges.insert(std::move(entry));
      return std::unexpected(disk_growth_error());
    }
    edge_property_set(g.edge_properties, edge, std::move(properties));
  }
  return {};
}

}  // namespace

Status<IoError> disk_flush_node_records(DiskGraph& g) {
  if (g.dirty_nodes.empty()) return {};
  std::vector<NodeEntry> entries;
  TARNEL_TRY_VOID(
      mmap_detail::reserve_vector(entries, std::max<std::size_t>(g.dirty_nodes.size(), 4)));
  // Extracted entries keep their nodes, so putting them back after a failure allocates nothing.
  while (!g.dirty_nodes.empty()) entries.push_back(g.dirty_nodes.extract(g.dirty_nodes.begin()));
  const auto put_back = [&g, &entries] {
    for (auto& entry : entries) {
      if (!entry.empty()) g.dirty_nodes.insert(std::move(entry));
    }
  };

  try {
    std::map<std::uint64_t, std::vector<std::size_t>> groups;
    const std::uint64_t bound = g.node_bound();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::uint32_t node = entries[i].key();
      if (node >= bound) continue;  // dropped with the entries
      groups[disk_node_slot(g, node).node_type].push_back(i);
    }
    std::vector<std::uint32_t> nodes;
    for (const auto& [type, group] : groups) {
      const auto it = g.column_stores.find(type);
      if (it != g.column_stores.end() && it->second &&
          !group_unchanged(g, *it->second, entries, group)) {
        nodes.clear();
        for (const std::size_t i : group) nodes.push_back(entries[i].key());
        if (auto noted = disk_note_node_changes(g, nodes); !noted) {
          put_back();
          return noted;
        }
        auto replacement =
            std::make_shared<ColumnStore>(write_group(g, *it->second, entries, group));
        it->second = std::move(replacement);  // other holders keep the old store
      }
      for (const std::size_t i : group) entries[i] = NodeEntry();
    }
  } catch (const std::bad_alloc&) {
    put_back();
    return std::unexpected(disk_growth_error());
  }
  return {};
}

Status<IoError> disk_flush_pending_records(DiskGraph& g) {
  auto status = flush_edge_records(g);
  if (status) status = disk_flush_node_records(g);
  try {
    g.arena->clear_locked();
  } catch (const std::bad_alloc&) {
    // Clearing swaps the queues with fresh ones, which allocates. Records left retained stay
    // valid and are freed by a later clear: only memory is held longer.
  }
  return status;
}

}  // namespace tarnel::engine
