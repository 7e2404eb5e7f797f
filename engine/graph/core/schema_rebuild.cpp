/*
 * Rebuilds the type schemas and the type index of a loaded graph in two walks over its nodes. The
 * first adds the keys found on nodes to the declared property names, the second groups node
 * indexes by type. Both results are built aside and put into the graph after the last step that
 * can return an error, so a failure leaves the old schemas and index in place, though names
 * interned on the way stay interned.
 */
#include "engine/graph/core/schema_rebuild.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine {

namespace {

// Step one and two: declared names in byte order, then the keys that own property maps carry.
std::expected<NameTable<TypeSchema>, EngineError> collect_schemas(DirGraph& graph) {
  NameTable<TypeSchema> working;
  for (const auto& [type_name, declared] : *graph.node_type_metadata) {
    std::vector<std::string_view> names;
    names.reserve(declared.size());
    for (const auto& [name, _] : declared) names.push_back(name);
    // Slots follow insertion order, so sorting keeps them independent of the order in which the
    // metadata yields its names.
    std::ranges::sort(names);
    TypeSchema schema;
    for (std::string_view name : names) {
      TARNEL_TRY(const InternedKey key, graph.interner.intern(name));
      (void)schema.keyset_insert_u64(key);
    }
    working.insert_or_assign(type_name, std::move(schema));
  }

  // Disk records are assembled into the keep-alive arena; keep them alive for the walk.
  const auto scope = arena_begin_read(graph.backend);
  std::vector<InternedKey> keys;
  NodeIndexIter nodes = backend_node_iter(graph.backend);
  while (const auto node = nodes.next()) {
    const NodeRecord* record = backend_node_slot(graph.backend, *node);
    if (!record) continue;
    TARNEL_TRY(const std::string_view type_name, graph.interner.resolve(record->node_type));
    auto it = working.find(type_name);
    // A type met only on nodes gets its schema here, before the check for own properties, so it
    // has an entry even when its nodes add no keys.
    if (it == working.end()) it = working.emplace(std::string(type_name), TypeSchema{}).first;
    const OwnProperties* own = record->own_properties();
    if (!own) continue;
    keys.clear();
    for (const auto& [k, _] : *own) keys.push_back(k);
    // With the slots [a] so far, a node that brings the new keys 9 and 5 extends them to [a, 5,
    // 9], whatever order its map yields.
    std::ranges::sort(keys);
    for (InternedKey k : keys) (void)it->second.keyset_insert_u64(k);
  }
  return working;
}

// Step four: one ascending node list per type key that has nodes, moved under the type's name.
std::expected<TypeIndex, EngineError> collect_type_index(const DirGraph& graph,
                                                         std::size_t type_count) {
  // A first guess at the list size splits the index range evenly: 10 types over a bound of 1000
  // reserve 100 each, while 2 types use the minimum divisor 4 and reserve 250. A bound below the
  // divisor reserves nothing.
  const std::uint64_t d = std::max<std::uint64_t>(4, type_count);
  const std::uint64_t bound = backend_node_bound(graph.backend);
  const std::uint64_t per_list = bound >= d ? bound / d : 0;
  std::unordered_map<InternedKey, std::vector<std::uint32_t>, InternedKeyHash> lists;
  lists.reserve(d);
  NodeIndexIter nodes = backend_node_iter(graph.backend);
  while (const auto node = nodes.next()) {
    const auto type = backend_node_type(graph.backend, *node);
    if (!type) continue;
    auto [it, fresh] = lists.try_emplace(*type);
    if (fresh && per_list > 0) it->second.reserve(per_list);
    // No sort follows, so the list is ascending only because the walk yields ascending indexes.
    it->second.push_back(*node);
  }
  TypeIndex index;
  index.live.reserve(lists.size());
  for (auto& [key, list] : lists) {
    TARNEL_TRY(const std::string_view name, graph.interner.resolve(key));
    index.live[std::string(name)] = {
        std::make_shared<const std::vector<std::uint32_t>>(std::move(list))};
  }
  return index;
}

}  // namespace

std::expected<void, EngineError> rebuild_type_schemas(DirGraph& graph) {
  TARNEL_TRY(NameTable<TypeSchema> working, collect_schemas(graph));
  auto schemas = std::make_shared<NameTable<TypeSchemaHandle>>();
  schemas->reserve(working.size());
  for (auto& [name, schema] : working) {
    schemas->insert_or_assign(name, std::make_shared<TypeSchema>(std::move(schema)));
  }
  TARNEL_TRY(TypeIndex index, collect_type_index(graph, schemas->size()));
  graph.type_index = std::move(index);
  graph.type_schemas = std::move(schemas);
  return {};
}

}  // namespace tarnel::engine
