/*
 * Turns a GraphBackend into plain pointers and answers node and column reads from them. parts_of
 * strips Recording wrappers through resolve, then notes the slot graph, disk graph or fork
 * together with the column table to read, and the readers branch on those pointers instead of on
 * the variant. Slot and forked nodes come from stored records, whose columnar rows are looked up
 * in the store of their type; disk nodes are read from a node slot plus that store. A fork also
 * fills slots with its base graph, so a non-null slots does not by itself mean Memory or Mapped.
 */
#include "engine/graph/storage/backend/backend.h"

#include <algorithm>

#include "engine/graph/storage/backend/backend_parts.h"
#include "engine/graph/storage/disk/disk_records.h"

namespace tarnel::engine {

using backend_detail::Parts;
using backend_detail::parts_of;

namespace backend_detail {

// A null handle matches no branch, so the result then names no graph and no table, and the readers
// fall through to their none, null or 0 answers. The pointers are borrowed from the backend and
// must not be kept past it.
Parts parts_of(const GraphBackend& backend) {
  const GraphBackend& b = resolve(backend);
  Parts p;
  if (const auto* memory = std::get_if<MemoryGraphHandle>(&b.handle); memory && *memory) {
    p.memory = memory->get();
    p.slots = &p.memory->graph;
    p.table = &p.memory->column_stores;
  } else if (const auto* mapped = std::get_if<MappedGraphHandle>(&b.handle); mapped && *mapped) {
    p.mapped = mapped->get();
    p.slots = &p.mapped->graph;
    p.table = &p.mapped->column_stores;
  } else if (const auto* disk = std::get_if<std::unique_ptr<DiskGraph>>(&b.handle); disk && *disk) {
    p.disk = disk->get();
    p.table = &p.disk->column_stores;
  } else if (const auto* fork = std::get_if<std::unique_ptr<ForkedGraph>>(&b.handle);
             fork && *fork) {
    p.forked = fork->get();
    // Slots is the base graph, but the table below is the fork's own, so column reads through a
    // fork never consult the base's table. A fork without a base leaves slots null while forked
    // stays set, which is why callers test both.
    p.slots = p.forked->base ? &p.forked->base->graph : nullptr;
    p.table = &p.forked->column_stores;
  }
  return p;
}

const NodeRecord* slot_node_record(const Parts& parts, std::uint32_t node) {
  // The fork has to be asked first: slots is set for it too, but reaches only the base graph and
  // would miss the records the fork holds itself.
  if (parts.forked) return fork_node_record(*parts.forked, node);
  return parts.slots ? parts.slots->node_weight(node) : nullptr;
}

}  // namespace backend_detail

BackendKind GraphBackend::kind() const {
  // The variant order differs from the enum's numbers: a Disk handle has index 2 while
  // BackendKind::Disk is 3, so casting the index would report the wrong kind. Wrappers are not
  // looked through here; a wrapped graph reports Recording.
  switch (handle.index()) {
    case 0:
      return BackendKind::Memory;
    case 1:
      return BackendKind::Mapped;
    case 2:
      return BackendKind::Disk;
    case 3:
      return BackendKind::Forked;
    default:
      return BackendKind::Recording;
  }
}

GraphBackend::GraphBackend(Handle h) noexcept : handle(std::move(h)) {}
// The destructor and moves need RecordingBackend to be complete, which it is not yet where the
// class is declared, because it contains a GraphBackend itself.
GraphBackend::~GraphBackend() = default;
GraphBackend::GraphBackend(GraphBackend&&) noexcept = default;
GraphBackend& GraphBackend::operator=(GraphBackend&&) noexcept = default;

GraphBackend GraphBackend::memory(MemoryGraph graph) {
  // The graph moves into a fresh shared handle with a use count of 1, the state in which a writer
  // counts as its sole owner.
  return {std::make_shared<MemoryGraph>(std::move(graph))};
}
GraphBackend GraphBackend::mapped(MappedGraph graph) {
  return {std::make_shared<MappedGraph>(std::move(graph))};
}
GraphBackend GraphBackend::disk(std::unique_ptr<DiskGraph> graph) { return {std::move(graph)}; }
GraphBackend GraphBackend::forked(ForkedGraph fork) {
  return {std::make_unique<ForkedGraph>(std::move(fork))};
}
GraphBackend GraphBackend::recording(GraphBackend inner) {
  auto wrapper = std::make_unique<RecordingBackend>();
  wrapper->inner = std::move(inner);
  return {std::move(wrapper)};
}

const GraphBackend& resolve(const GraphBackend& backend) {
  const GraphBackend* b = &backend;
  // Wrappers may nest, so Recording around Recording around Disk takes two steps. A null wrapper
  // ends the loop and is returned itself; parts_of then finds no graph in it.
  while (const auto* wrapper = std::get_if<std::unique_ptr<RecordingBackend>>(&b->handle)) {
    if (!*wrapper) break;
    b = &(*wrapper)->inner;
  }
  return *b;
}

// Must follow the same path as resolve, or writes would reach a different backend than the one
// reads look at.
GraphBackend& resolve_mut(GraphBackend& backend) {
  GraphBackend* b = &backend;
  while (auto* wrapper = std::get_if<std::unique_ptr<RecordingBackend>>(&b->handle)) {
    if (!*wrapper) break;
    b = &(*wrapper)->inner;
  }
  return *b;
}

const ForkedGraph* backend_forked_graph(const GraphBackend& backend) {
  return parts_of(backend).forked;
}

const DiskGraph* backend_disk_graph(const GraphBackend& backend) { return parts_of(backend).disk; }

namespace {

const ColumnStore* store_of(const ColumnStoreTable* table, std::uint64_t type) {
  if (!table || table->empty()) return nullptr;
  const auto it = table->find(type);
  return it == table->end() ? nullptr : it->second.get();
}

// The id (or title) of a slot-graph record: its own value unless it is a columnar placeholder
// whose type's store holds one for the row.
std::optional<Value> slot_record_value(const NodeRecord& r, const ColumnStoreTable* table,
                                       bool id) {
  const Value& own = id ? r.id() : r.title();
  const auto row = r.row();
  const ColumnStore* store = row ? store_of(table, r.node_type.value()) : nullptr;
  if (!store || !own.is_null()) return own;
  auto found = id ? column_store_id_value(*store, *row) : column_store_title_value(*store, *row);
  if (found) return found;
  // The store holds nothing for this row, so the record's null value is returned. A live slot node
  // thus answers a null Value, whereas a disk node without a stored value answers none.
  return own;
}

// The id (or title) of a disk node: from its type's columns only.
std::optional<Value> disk_node_value(const DiskGraph& g, std::uint32_t node, bool id) {
  // The bound is tested before the slot is read, as the index may come straight from a caller.
  if (node >= g.node_bound()) return std::nullopt;
  const NodeSlot slot = disk_node_slot(g, node);
  if (!slot.is_live()) return std::nullopt;
  const ColumnStore* store = store_of(&g.column_stores, slot.node_type);
  if (!store) return std::nullopt;
  return id ? column_store_id_value(*store, slot.row) : column_store_title_value(*store, slot.row);
}

const NodeRecord* node_slot_in(const Parts& p, std::uint32_t node) {
  if (p.slots || p.forked) return slot_node_record(p, node);
  // This builds or finds a record kept in the disk graph's arena, so the caller needs an open read
  // scope; storage_view_node avoids that.
  if (p.disk) return disk_node_weight_retained(*p.disk, node);
  return nullptr;
}

std::optional<NodeView> resolve_node_in(const Parts& p, std::uint32_t node) {
  const NodeRecord* record = node_slot_in(p, node);
  if (!record) return std::nullopt;
  NodeView view{record, nullptr, 0};
  if (const auto row = record->row()) {
    view.store = store_of(p.table, record->node_type.value());
    // Row is set only together with a store. A null store tells readers to use the record's own
    // properties, and row 0 then means nothing.
    if (view.store) view.row = *row;
  }
  return view;
}

}  // namespace

const NodeRecord* backend_node_slot(const GraphBackend& backend, std::uint32_t node) {
  return node_slot_in(parts_of(backend), node);
}

std::optional<NodeView> storage_resolve_node(const GraphBackend& backend, std::uint32_t node) {
  return resolve_node_in(parts_of(backend), node);
}

std::optional<NodeView> storage_view_node(const GraphBackend& backend, std::uint32_t node,
                                          NodeRecord& scratch) {
  const Parts p = parts_of(backend);
  if (!p.disk) return resolve_node_in(p, node);
  const DiskGraph& g = *p.disk;
  if (node >= g.node_bound()) return std::nullopt;
  const NodeSlot slot = disk_node_slot(g, node);
  if (!slot.is_live()) return std::nullopt;
  // Scratch is reused from node to node, so it is reset first; otherwise the previous node's row
  // or properties could show through.
  scratch = NodeRecord();
  scratch.node_type = InternedKey(slot.node_type);
  const ColumnStore* store = store_of(&g.column_stores, slot.node_type);
  if (store == nullptr) {
    // With no columns for the type there is nothing for a row to point into, so the record gets an
    // empty property set of its own and reads find no properties.
    scratch.set_own_properties(OwnProperties{});
    return NodeView{&scratch, nullptr, 0};
  }
  scratch.set_row(slot.row);
  return NodeView{&scratch, store, slot.row};
}

std::optional<InternedKey> backend_node_type(const GraphBackend& backend, std::uint32_t node) {
  const Parts p = parts_of(backend);
  if (p.slots || p.forked) {
    const NodeRecord* r = slot_node_record(p, node);
    return r ? std::optional(r->node_type) : std::nullopt;
  }
  if (p.disk) return disk_node_type(*p.disk, node);
  return std::nullopt;
}

std::uint64_t backend_node_bound(const GraphBackend& backend) {
  const Parts p = parts_of(backend);
  // Forked comes before slots because slots would give the base's bound and hide the nodes
  // appended by the fork.
  if (p.forked) return fork_node_bound(*p.forked);
  if (p.slots) return p.slots->node_bound();
  if (p.disk) return p.disk->node_bound();
  return 0;
}

std::optional<Value> backend_node_id_value(const GraphBackend& backend, std::uint32_t node) {
  const Parts p = parts_of(backend);
  if (p.slots || p.forked) {
    const NodeRecord* r = slot_node_record(p, node);
    return r ? slot_record_value(*r, p.table, true) : std::nullopt;
  }
  if (p.disk) return disk_node_value(*p.disk, node, true);
  return std::nullopt;
}

std::optional<Value> backend_node_title_value(const GraphBackend& backend, std::uint32_t node) {
  const Parts p = parts_of(backend);
  if (p.slots || p.forked) {
    const NodeRecord* r = slot_node_record(p, node);
    return r ? slot_record_value(*r, p.table, false) : std::nullopt;
  }
  if (p.disk) return disk_node_value(*p.disk, node, false);
  return std::nullopt;
}

std::optional<Value> backend_node_property_value(const GraphBackend& backend, std::uint32_t node,
                                                 InternedKey key) {
  const Parts p = parts_of(backend);
  if (p.slots || p.forked) {
    const auto view = storage_resolve_node(backend, node);
    if (!view) return std::nullopt;
    // Once a store is found its answer is final: a missing cell gives none, without a look at the
    // record's own properties.
    if (view->store) return column_store_property_value(*view->store, view->row, key);
    if (const OwnProperties* own = view->record->own_properties()) {
      if (const auto it = own->find(key); it != own->end()) return it->second;
    }
    return std::nullopt;
  }
  if (!p.disk || node >= p.disk->node_bound()) return std::nullopt;
  const NodeSlot slot = disk_node_slot(*p.disk, node);
  if (!slot.is_live()) return std::nullopt;
  const ColumnStore* store = store_of(&p.disk->column_stores, slot.node_type);
  if (!store) return std::nullopt;
  // An ordinary property stored under the key is preferred; only when there is none do the keys
  // "id" and "title" fall back to the type's id and title columns. The slot branch above has no
  // such fallback.
  if (auto found = column_store_property_value(*store, slot.row, key)) return found;
  static constexpr InternedKey kIdKey = InternedKey::of("id");
  static constexpr InternedKey kTitleKey = InternedKey::of("title");
  if (key == kIdKey) return column_store_id_value(*store, slot.row);
  if (key == kTitleKey) return column_store_title_value(*store, slot.row);
  return std::nullopt;
}

std::optional<std::uint32_t> NodeIndexIter::next() {
  if (forked_) {
    // Below end_ (the base bound) the occupied base slots; then the appended indexes.
    while (slots_ && position_ < end_) {
      const auto i = position_++;
      if (slots_->contains_node(static_cast<std::uint32_t>(i))) {
        return static_cast<std::uint32_t>(i);
      }
    }
    // Without a base graph the loop above never runs, so this skips to the first appended index.
    // With a base bound of 5 and a fork bound of 7, the occupied slots among 0 to 4 are followed
    // by 5 and 6, which are not tested for occupancy.
    position_ = std::max(position_, end_);
    if (position_ < appended_end_) return static_cast<std::uint32_t>(position_++);
    return std::nullopt;
  }
  if (slots_) {
    while (position_ < slots_->node_bound()) {
      const auto i = static_cast<std::uint32_t>(position_++);
      if (slots_->contains_node(i)) return i;
    }
    return std::nullopt;
  }
  if (disk_) {
    while (position_ < end_) {
      const auto i = static_cast<std::uint32_t>(position_++);
      if (disk_node_slot(*disk_, i).is_live()) return i;
    }
  }
  return std::nullopt;
}

NodeIndexIter backend_node_iter(const GraphBackend& backend) {
  const Parts p = parts_of(backend);
  NodeIndexIter it;
  it.slots_ = p.slots;
  it.disk_ = p.disk;
  if (p.forked) {
    it.forked_ = true;
    it.end_ = fork_base_bound(*p.forked);
    // Indexes are u32 with the all-ones value reserved: the fork never hands that one out.
    it.appended_end_ = std::min<std::uint64_t>(fork_node_bound(*p.forked), kNoIndex);
  }
  // Node indexes are u32: a bound past that range has no further nodes to name.
  if (p.disk) it.end_ = std::min<std::uint64_t>(p.disk->node_bound(), kNoIndex);
  return it;
}

std::uint64_t backend_node_count(const GraphBackend& backend) {
  const Parts p = parts_of(backend);
  // A fork is excluded because its slots counter covers the base only. It is counted through the
  // iterator instead, as is a backend with no graph, which yields nothing and gives 0.
  if (!p.forked) {
    if (p.slots) return p.slots->node_count();
    if (p.disk) return p.disk->node_count;
  }
  std::uint64_t count = 0;
  NodeIndexIter iter = backend_node_iter(backend);
  while (iter.next()) ++count;
  return count;
}

std::vector<std::uint32_t> collect_node_indices(NodeIndexIter iter) {
  std::vector<std::uint32_t> out;
  while (const auto n = iter.next()) out.push_back(*n);
  return out;
}

const ColumnStoreHandle* backend_column_store_get(const GraphBackend& backend,
                                                  std::uint64_t node_type) {
  const Parts p = parts_of(backend);
  if (!p.table) return nullptr;
  const auto it = p.table->find(node_type);
  // Points at the handle inside the table, so it is good only while that entry remains; copy the
  // handle to keep the store longer.
  return it == p.table->end() ? nullptr : &it->second;
}

const ColumnStore* backend_type_columns(const GraphBackend& backend, std::uint64_t node_type) {
  return store_of(parts_of(backend).table, node_type);
}

std::optional<DiskNodeColumns> backend_disk_node_columns(const GraphBackend& backend,
                                                         std::uint32_t node) {
  const Parts p = parts_of(backend);
  if (p.slots || p.forked || !p.disk || node >= p.disk->node_bound()) return std::nullopt;
  const NodeSlot slot = disk_node_slot(*p.disk, node);
  if (!slot.is_live()) return std::nullopt;
  const ColumnStore* store = store_of(&p.disk->column_stores, slot.node_type);
  if (store == nullptr) return std::nullopt;
  return DiskNodeColumns{store, slot.row};
}

std::vector<std::pair<std::uint64_t, ColumnStoreHandle>> backend_column_stores_iter(
    const GraphBackend& backend) {
  const Parts p = parts_of(backend);
  if (!p.table) return {};
  // The pairs are copied out, so later changes to the table's entries do not alter the returned
  // list.
  return {p.table->begin(), p.table->end()};
}

std::optional<KeepAliveArena::ReadScope> arena_begin_read(const GraphBackend& backend) {
  const Parts p = parts_of(backend);
  if (!p.disk) return std::nullopt;
  // Hold the returned scope for as long as records from backend_node_slot or storage_resolve_node
  // are in use.
  return KeepAliveArena::begin_read(p.disk->arena);
}

}  // namespace tarnel::engine
