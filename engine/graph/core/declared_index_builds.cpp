#include "engine/graph/core/declared_index_builds.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/column_store/column_store.h"
#include "engine/graph/storage/disk/type_index.h"

namespace tarnel::engine {
namespace {

// Calls `visit` with every node of the type in node-list order; an unknown or removed type has
// none. Disk records read meanwhile stay valid under the read scope.
template <class Visit>
void visit_type_nodes_for_index(const DirGraph& graph, std::string_view node_type, Visit&& visit) {
  auto scope = arena_begin_read(graph.backend);
  auto nodes = type_index_lookup(graph.type_index, node_type);
  if (!nodes) return;
  for (std::uint32_t node : *nodes) visit(node);
}

// The type's node count (0 for an unknown or removed type), to size a segment up front.
std::size_t type_node_count_for_index(const DirGraph& graph, std::string_view node_type) {
  auto nodes = type_index_lookup(graph.type_index, node_type);
  return nodes ? nodes->size() : 0;
}

// Reads one index value per node as `read_index_value` does. A stored property of a node held in
// a column store is read from the store's cells with the key's place looked up once per store;
// every other read (built-in fields, record-held nodes, disk graphs) goes the general way.
class IndexCellReader {
 public:
  IndexCellReader(const DirGraph& graph, const IndexValueRead& read)
      : graph_(graph),
        read_(read),
        in_place_(read.source == IndexValueRead::Source::Property &&
                  backend_disk_graph(graph.backend) == nullptr) {}

  std::optional<Value> operator()(std::uint32_t node) {
    if (!in_place_) return read_index_value(graph_, node, read_);
    const auto view = storage_resolve_node(graph_.backend, node);
    if (!view || view->store == nullptr) return read_index_value(graph_, node, read_);
    if (view->store != store_) {
      store_ = view->store;
      cells_ = column_cell_reader(*store_, read_.key);
    }
    ValueLookup found = column_cell_get(cells_, view->row);
    if (found.kind == ValueLookup::Kind::Absent) return std::nullopt;
    return std::move(found).take();
  }

 private:
  const DirGraph& graph_;
  IndexValueRead read_;
  bool in_place_;
  const ColumnStore* store_ = nullptr;
  ColumnCellReader cells_;
};

// One reader per read, in order.
std::vector<IndexCellReader> index_cell_readers(const DirGraph& graph,
                                                const std::vector<IndexValueRead>& reads) {
  std::vector<IndexCellReader> cells;
  cells.reserve(reads.size());
  for (const auto& read : reads) cells.emplace_back(graph, read);
  return cells;
}

// The read of a declared property on a graph that builds on use: the canonical name and its key,
// without interning (a property the interner lacks is stored on no node).
IndexValueRead on_use_read(const DirGraph& graph, std::string_view node_type,
                           std::string_view property) {
  const std::string_view canonical = canonical_property_name(graph, node_type, property);
  return index_value_read(canonical, InternedKey::of(canonical));
}

bool pair_declared(const std::vector<std::pair<std::string, std::string>>& list,
                   std::string_view node_type, std::string_view property) {
  // The loaders keep the lists sorted, but a list is short: a walk does not depend on that.
  return std::any_of(list.begin(), list.end(), [&](const auto& entry) {
    return entry.first == node_type && entry.second == property;
  });
}

// The segment under `key` in `built`, built by `build` first when missing.
template <class Map, class Key, class Build>
auto segment_on_use(const DirGraph& graph, Map IndexesOnUse::*member, const Key& key, Build&& build)
    -> typename Map::mapped_type {
  IndexesOnUse& store = *graph.indexes.on_use;
  const std::lock_guard lock(store.mutex);
  Map& built = store.*member;
  if (const auto it = built.find(key); it != built.end()) return it->second;
  auto segment = build();
  store.builds.fetch_add(1, std::memory_order_relaxed);
  built.emplace(key, segment);
  return segment;
}

}  // namespace

IndexValueRead index_value_read(std::string_view stored_name, InternedKey key) {
  IndexValueRead read;
  read.key = key;
  if (stored_name == "id") {
    read.source = IndexValueRead::Source::Id;
  } else if (stored_name == "title") {
    read.source = IndexValueRead::Source::Title;
  }
  return read;
}

std::optional<Value> read_index_value(const DirGraph& graph, std::uint32_t node,
                                      const IndexValueRead& read) {
  switch (read.source) {
    case IndexValueRead::Source::Id:
      return backend_node_id_value(graph.backend, node);
    case IndexValueRead::Source::Title:
      return backend_node_title_value(graph.backend, node);
    case IndexValueRead::Source::Property:
      break;
  }
  return backend_node_property_value(graph.backend, node, read.key);
}

std::shared_ptr<const PropertyIndexSegment> build_property_segment(const DirGraph& graph,
                                                                   std::string_view node_type,
                                                                   const IndexValueRead& read) {
  // Grouped straight into the kept map, whose bucket array is then fitted to its distinct keys:
  // a second map of copies would leave a hole beside every kept entry when it is released, and
  // the allocator would carry that scattered free space into every later query. The map is sized
  // for every node up front, so that it does not grow step by step; the fitting then gives the
  // bucket count the distinct keys alone would.
  auto segment = std::make_shared<PropertyIndexSegment>();
  segment->reserve(type_node_count_for_index(graph, node_type));
  IndexCellReader cells(graph, read);
  visit_type_nodes_for_index(graph, node_type, [&](std::uint32_t node) {
    auto value = cells(node);
    if (value) (*segment)[std::move(*value)].push_back(node);
  });
  segment->rehash(0);
  return segment;
}

std::shared_ptr<const CompositeIndexSegment> build_composite_segment(
    const DirGraph& graph, std::string_view node_type, const std::vector<IndexValueRead>& reads) {
  // Grouped straight into the kept map, as the property segments are.
  auto segment = std::make_shared<CompositeIndexSegment>();
  segment->reserve(type_node_count_for_index(graph, node_type));
  std::vector<IndexCellReader> cells = index_cell_readers(graph, reads);
  visit_type_nodes_for_index(graph, node_type, [&](std::uint32_t node) {
    std::vector<Value> tuple;
    tuple.reserve(cells.size());
    bool all_null = true;
    for (auto& read : cells) {
      Value value = read(node).value_or(Value::null());
      all_null = all_null && value.is_null();
      tuple.push_back(std::move(value));
    }
    if (!all_null) (*segment)[std::move(tuple)].push_back(node);
  });
  segment->rehash(0);
  return segment;
}

std::shared_ptr<const RangeIndexSegment> build_range_segment(const DirGraph& graph,
                                                             std::string_view node_type,
                                                             const IndexValueRead& read) {
  auto segment = std::make_shared<RangeIndexSegment>();
  IndexCellReader cells(graph, read);
  visit_type_nodes_for_index(graph, node_type, [&](std::uint32_t node) {
    auto value = cells(node);
    if (value) segment->insert(std::move(*value), node);
  });
  return segment;
}

UniqueKeyMap build_unique_key_map(const DirGraph& graph, std::string_view node_type,
                                  const std::vector<IndexValueRead>& reads) {
  UniqueKeyMap map;
  map.reserve(type_node_count_for_index(graph, node_type));
  std::vector<IndexCellReader> cells = index_cell_readers(graph, reads);
  visit_type_nodes_for_index(graph, node_type, [&](std::uint32_t node) {
    std::vector<Value> tuple;
    tuple.reserve(cells.size());
    for (auto& read : cells) {
      auto value = read(node);
      if (!value || value->is_null()) return;
      tuple.push_back(std::move(*value));
    }
    map.try_emplace(std::move(tuple), node);  // the first node holding a key keeps it
  });
  map.rehash(0);
  return map;
}

bool builds_indexes_on_use(const DirGraph& graph) {
  return graph.indexes.index_rebuild_pending && graph.indexes.on_use != nullptr;
}

bool declares_property_index(const DirGraph& graph, std::string_view node_type,
                             std::string_view property) {
  return pair_declared(graph.property_index_keys, node_type, property);
}

bool declares_range_index(const DirGraph& graph, std::string_view node_type,
                          std::string_view property) {
  return pair_declared(graph.range_index_keys, node_type, property);
}

std::shared_ptr<const PropertyIndexSegment> property_segment_on_use(const DirGraph& graph,
                                                                    std::string_view node_type,
                                                                    std::string_view property) {
  if (!builds_indexes_on_use(graph) || !declares_property_index(graph, node_type, property)) {
    return nullptr;
  }
  return segment_on_use(graph, &IndexesOnUse::property,
                        PropertyKey{std::string(node_type), std::string(property)}, [&] {
                          return build_property_segment(graph, node_type,
                                                        on_use_read(graph, node_type, property));
                        });
}

std::shared_ptr<const CompositeIndexSegment> composite_segment_on_use(const DirGraph& graph,
                                                                      const PropertyListKey& key) {
  if (!builds_indexes_on_use(graph) ||
      std::find(graph.composite_index_keys.begin(), graph.composite_index_keys.end(), key) ==
          graph.composite_index_keys.end()) {
    return nullptr;
  }
  return segment_on_use(graph, &IndexesOnUse::composite, key, [&] {
    std::vector<IndexValueRead> reads;
    reads.reserve(key.second.size());
    for (const std::string& property : key.second) {
      reads.push_back(on_use_read(graph, key.first, property));
    }
    return build_composite_segment(graph, key.first, reads);
  });
}

std::shared_ptr<const RangeIndexSegment> range_segment_on_use(const DirGraph& graph,
                                                              std::string_view node_type,
                                                              std::string_view property) {
  if (!builds_indexes_on_use(graph) || !declares_range_index(graph, node_type, property)) {
    return nullptr;
  }
  return segment_on_use(
      graph, &IndexesOnUse::range, PropertyKey{std::string(node_type), std::string(property)}, [&] {
        return build_range_segment(graph, node_type, on_use_read(graph, node_type, property));
      });
}

}  // namespace tarnel::engine
