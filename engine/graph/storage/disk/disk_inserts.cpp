#include "engine/graph/storage/disk/disk_inserts.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/graph/storage/disk/disk_changes.h"
#include "engine/graph/storage/disk/disk_column_writes.h"
#include "engine/graph/storage/disk/disk_flush.h"

namespace tarnel::engine {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

IoError exhausted(std::string_view what) {
  return IoError::other(fmt::format("the disk graph has no {} index left", what));
}

IoError out_of_step(const DiskGraph& g) {
  return IoError::other(
      fmt::format("internal error: next_edge_idx {} does not follow the edge bound {} and {} "
                  "pending edges",
                  g.next_edge_idx, g.edge_bound(), g.pending_edges.size()));
}

template <class T>
Status<IoError> reserve_one_more(std::vector<T>& v) {
  if (v.size() < v.capacity()) return {};
  return mmap_detail::reserve_vector(v, std::max<std::size_t>(v.capacity() * 2, 4));
}

// Makes room in the overflow lists of every edge's endpoints, so the pushes that follow cannot
// fail. On failure the lists it created are removed again and nothing else has changed.
Status<IoError> reserve_overflow(DiskGraph& g, std::span<const EdgeEndpoint> edges) {
  std::vector<std::uint32_t> created_out;
  std::vector<std::uint32_t> created_in;
  try {
    created_out.reserve(edges.size());
    created_in.reserve(edges.size());
    U32Map<std::size_t> out_need;
    U32Map<std::size_t> in_need;
    for (const EdgeEndpoint& e : edges) {
      ++out_need[e.source];
      ++in_need[e.target];
    }
    const auto make_room = [](U32Map<std::vector<CsrEntry>>& map, const U32Map<std::size_t>& need,
                              std::vector<std::uint32_t>& created) {
      for (const auto& [node, count] : need) {
        auto [it, fresh] = map.try_emplace(node);
        if (fresh) created.push_back(node);
        it->second.reserve(it->second.size() + count);
      }
    };
    make_room(g.out_overflow, out_need, created_out);
    make_room(g.in_overflow, in_need, created_in);
  } catch (const std::exception&) {
    for (const std::uint32_t node : created_out) g.out_overflow.erase(node);
    for (const std::uint32_t node : created_in) g.in_overflow.erase(node);
    return std::unexpected(disk_growth_error());
  }
  return {};
}

// Appends an edge whose room was reserved; cannot fail.
void append_edge(DiskGraph& g, std::uint32_t edge, const EdgeEndpoint& endpoint) {
  g.appended_edge_endpoints.push_back(endpoint);
  g.out_overflow.find(endpoint.source)->second.push_back(CsrEntry{endpoint.target, edge});
  g.in_overflow.find(endpoint.target)->second.push_back(CsrEntry{endpoint.source, edge});
}

// Makes room for the edge's property override; true when the key was new (and is to be removed
// again if the insert fails later).
Result<bool, IoError> reserve_edge_properties(DiskGraph& g, std::uint32_t edge,
                                              const PropertyList& properties) {
  if (properties.empty()) return false;
  try {
    return g.edge_properties.overrides.try_emplace(edge, std::nullopt).second;
  } catch (const std::bad_alloc&) {
    return std::unexpected(disk_growth_error());
  }
}

// The store of the record's type extended by one row holding the record's properties, title and
// id; the row is the store's previous row count.
struct PreparedRow {
  ColumnStoreHandle store;
  std::uint32_t row = 0;
};

Result<PreparedRow, IoError> prepare_own_row(const DiskGraph& g, const NodeRecord& record,
                                             const OwnProperties& own) {
  try {
    const auto it = g.column_stores.find(record.node_type.value());
    ColumnStore copy = it != g.column_stores.end() && it->second ? column_store_copy(*it->second)
                                                                 : disk_empty_column_store();
    if (copy.row_count == kNone) return std::unexpected(exhausted("column store row"));
    const std::uint32_t row = copy.row_count;
    copy.row_count = row + 1;
    column_store_pad_columns(copy);
    if (!record.title().is_null()) disk_set_title(copy, row, record.title());
    if (!record.id().is_null()) disk_set_id(copy, row, record.id());
    std::vector<std::pair<InternedKey, const Value*>> pairs;
    pairs.reserve(own.size());
    for (const auto& [key, value] : own) pairs.emplace_back(key, &value);
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, value] : pairs) {
      (void)column_store_set_property(copy, row, key, *value, std::nullopt);
    }
    return PreparedRow{std::make_shared<ColumnStore>(std::move(copy)), row};
  } catch (const std::bad_alloc&) {
    return std::unexpected(disk_growth_error());
  }
}

// Drops free indexes that no longer name a vacant slot below the node bound (the list is
// validated when the graph is opened; this keeps a stale entry from overwriting a live node).
void drop_stale_free_slots(DiskGraph& g) {
  while (!g.free_node_slots.empty()) {
    const std::uint32_t i = g.free_node_slots.back();
    if (i < g.node_bound() && !disk_node_slot(g, i).is_live()) return;
    g.free_node_slots.pop_back();
  }
}

}  // namespace

Status<IoError> disk_fold_pending_edges(DiskGraph& g) {
  if (g.pending_edges.empty()) return {};
  const std::uint64_t bound = g.edge_bound();
  if (g.next_edge_idx != bound + g.pending_edges.size()) return std::unexpected(out_of_step(g));
  std::vector<EdgeEndpoint> pending;
  TARNEL_TRY_VOID(mmap_detail::reserve_vector(pending, g.pending_edges.size()));
  for (std::uint64_t p = 0; p < g.pending_edges.size(); ++p) {
    pending.push_back(*g.pending_edges.get(p));
  }
  TARNEL_TRY_VOID(mmap_detail::reserve_vector(g.appended_edge_endpoints,
                                              g.appended_edge_endpoints.size() + pending.size()));
  TARNEL_TRY_VOID(reserve_overflow(g, pending));
  for (std::size_t p = 0; p < pending.size(); ++p) {
    append_edge(g, static_cast<std::uint32_t>(bound + p), pending[p]);
  }
  g.pending_edges.clear();
  return {};
}

Result<std::uint32_t, IoError> disk_insert_node(DiskGraph& g, NodeRecord record) {
  TARNEL_TRY_VOID(disk_flush_pending_records(g));
  drop_stale_free_slots(g);
  const std::uint64_t stored = g.arrays.node_slots.size();
  const bool reuse = !g.free_node_slots.empty();
  if (!reuse && g.node_bound() >= kNone) return std::unexpected(exhausted("node"));

  std::optional<PreparedRow> prepared;
  NodeSlot slot{record.node_type.value(), record.row().value_or(0), 1};
  if (const auto* own = record.own_properties()) {
    TARNEL_TRY(prepared, prepare_own_row(g, record, *own));
    slot.row = prepared->row;
  }

  // A reused index may lie below the bound the stored indexes cover: they must not serve it.
  if (reuse) {
    const std::uint32_t reused = g.free_node_slots.back();
    TARNEL_TRY_VOID(disk_note_node_changes(g, std::span<const std::uint32_t>(&reused, 1)));
  }

  // Place the slot; from here on each step either cannot fail or is undone.
  std::uint32_t index = 0;
  std::optional<NodeSlot> replaced_override;
  NodeSlot replaced_appended;
  bool appended = false;
  if (reuse) {
    index = g.free_node_slots.back();
    if (index < stored) {
      try {
        auto [it, fresh] = g.node_slot_overrides.try_emplace(index, slot);
        if (!fresh) {
          replaced_override = it->second;
          it->second = slot;
        }
      } catch (const std::bad_alloc&) {
        return std::unexpected(disk_growth_error());
      }
    } else {
      replaced_appended = g.appended_node_slots[index - stored];
      g.appended_node_slots[index - stored] = slot;
    }
  } else {
    TARNEL_TRY_VOID(reserve_one_more(g.appended_node_slots));
    index = static_cast<std::uint32_t>(g.node_bound());
    g.appended_node_slots.push_back(slot);
    appended = true;
  }

  if (prepared) {
    try {
      g.column_stores.insert_or_assign(record.node_type.value(), std::move(prepared->store));
    } catch (const std::bad_alloc&) {
      if (appended) {
        g.appended_node_slots.pop_back();
      } else if (index < stored) {
        if (replaced_override) {
          g.node_slot_overrides[index] = *replaced_override;
        } else {
          g.node_slot_overrides.erase(index);
        }
      } else {
        g.appended_node_slots[index - stored] = replaced_appended;
      }
      return std::unexpected(disk_growth_error());
    }
  }
  if (reuse) g.free_node_slots.pop_back();
  ++g.node_count;
  return index;
}

Result<std::uint32_t, IoError> disk_insert_edge(DiskGraph& g, std::uint32_t source,
                                                std::uint32_t target, DiskEdgeData data) {
  const EdgeEndpoint endpoint{source, target, data.connection_type};
  if (g.deferred_bulk) {
    if (g.next_edge_idx != g.edge_bound() + g.pending_edges.size()) {
      return std::unexpected(out_of_step(g));
    }
    if (g.next_edge_idx == kNone) return std::unexpected(exhausted("edge"));
    const std::uint32_t edge = g.next_edge_idx;
    TARNEL_TRY(const bool fresh_override, reserve_edge_properties(g, edge, data.properties));
    if (auto pushed = g.pending_edges.push(endpoint); !pushed) {
      if (fresh_override) g.edge_properties.overrides.erase(edge);
      return std::unexpected(
          IoError{pushed.error().kind,
                  fmt::format("deferred bulk callers must use try_add_pending_edge: {}",
                              pushed.error().message)});
    }
    if (!data.properties.empty()) {
      edge_property_set(g.edge_properties, edge, std::move(data.properties));
    }
    ++g.next_edge_idx;
    ++g.edge_count;
    return edge;
  }

  TARNEL_TRY_VOID(disk_flush_pending_records(g));
  TARNEL_TRY_VOID(disk_fold_pending_edges(g));
  if (g.next_edge_idx != g.edge_bound()) return std::unexpected(out_of_step(g));
  if (g.next_edge_idx == kNone) return std::unexpected(exhausted("edge"));
  const std::uint32_t edge = g.next_edge_idx;
  TARNEL_TRY_VOID(reserve_one_more(g.appended_edge_endpoints));
  TARNEL_TRY(const bool fresh_override, reserve_edge_properties(g, edge, data.properties));
  if (auto room = reserve_overflow(g, std::span<const EdgeEndpoint>(&endpoint, 1)); !room) {
    if (fresh_override) g.edge_properties.overrides.erase(edge);
    return std::unexpected(std::move(room).error());
  }
  append_edge(g, edge, endpoint);
  if (!data.properties.empty()) {
    edge_property_set(g.edge_properties, edge, std::move(data.properties));
  }
  ++g.next_edge_idx;
  ++g.edge_count;
  return edge;
}

}  // namespace tarnel::engine
