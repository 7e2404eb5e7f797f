/*
 * Answers id lookups through the graph's id indexes and supplies the pairs from which a missing
 * index is built. The lookup passes the collector as a callback, so the walk over the type's nodes
 * is left to the index code to start. The collector prefers a disk graph's id column and otherwise
 * resolves node by node.
 */
#include "engine/graph/core/id_lookup.h"

#include "engine/graph/storage/column_reads.h"

namespace tarnel::engine {
namespace {

using IdPairs = std::vector<std::pair<Value, std::uint32_t>>;

// The key is computed from the name itself, so no interner is needed. Null means that the type has
// no column store, and the caller then falls back to the records.
const ColumnStore* disk_type_store(const DiskGraph& disk, std::string_view type_name) {
  const auto it = disk.column_stores.find(InternedKey::of(type_name).value());
  return it == disk.column_stores.end() ? nullptr : it->second.get();
}

// Ids straight from the type's id column, for live slots only.
void collect_from_disk_store(const DiskGraph& disk, const ColumnStore& store,
                             const TypeNodeList& nodes, IdPairs& pairs) {
  for (auto it = nodes.begin(); it != std::default_sentinel; ++it) {
    const std::uint32_t node = *it;
    const NodeSlot slot = disk_node_slot(disk, node);
    if (!slot.is_live()) continue;
    // A live slot whose id cannot be read is left out here, whereas the record path keeps such a
    // node under Null.
    if (auto id = column_store_id_value(store, slot.row)) pairs.emplace_back(std::move(*id), node);
  }
}

void collect_from_records(const GraphBackend& backend, const TypeNodeList& nodes, IdPairs& pairs) {
  // Disk records resolved below stay valid until the ids are copied.
  auto scope = arena_begin_read(backend);
  for (auto it = nodes.begin(); it != std::default_sentinel; ++it) {
    const std::uint32_t node = *it;
    const std::optional<NodeView> view = storage_resolve_node(backend, node);
    if (!view) continue;
    Value id = view->record->id();
    if (id.is_null() && view->store != nullptr) {
      if (auto stored = column_store_id_value(*view->store, view->row)) id = std::move(*stored);
    }
    pairs.emplace_back(std::move(id), node);
  }
}

}  // namespace

IdPairs collect_type_ids(const DirGraph& graph, std::string_view type_name) {
  IdPairs pairs;
  // The pairs follow the type's node list, so an unknown type ends here with no pairs.
  const std::optional<TypeNodeList> nodes = type_index_lookup(graph.type_index, type_name);
  if (!nodes) return pairs;
  pairs.reserve(static_cast<std::size_t>(nodes->size()));
  const GraphBackend& backend = resolve(graph.backend);
  if (const DiskGraph* disk = backend_disk_graph(backend)) {
    if (const ColumnStore* store = disk_type_store(*disk, type_name)) {
      collect_from_disk_store(*disk, *store, *nodes, pairs);
      // Returning here keeps the record walk from collecting the same nodes a second time.
      return pairs;
    }
  }
  collect_from_records(backend, *nodes, pairs);
  return pairs;
}

std::optional<std::uint32_t> lookup_node_by_id(const DirGraph& graph, std::string_view type_name,
                                               const Value& id) {
  return lookup_node_by_id(graph.id_indexes, type_name, id,
                           [&] { return collect_type_ids(graph, type_name); });
}

Result<void, IoError> attach_id_index_file(DirGraph& graph, const std::filesystem::path& dir) {
  TARNEL_TRY(auto loaded, load_id_indices(dir, graph.interner));
  graph.id_indexes.file = loaded ? std::move(*loaded) : nullptr;
  return {};
}

}  // namespace tarnel::engine
