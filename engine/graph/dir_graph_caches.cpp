/*
 * Counts the distinct values of a property over the nodes of one type and remembers the count.
 * cached_property_stats rejects types that are missing, empty or too large, maps the property to
 * its cache key and probes the cache, and only on a miss walks the nodes through count_distinct.
 * Entries are valid for one graph generation, which is stored once for the whole cache.
 */
#include "engine/graph/dir_graph_caches.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"

namespace tarnel::engine {
namespace {

// Expects the name given by stats_property_name: id and title are read through their own backend
// calls, not as ordinary properties.
std::optional<Value> node_value(const DirGraph& graph, std::uint32_t node,
                                std::string_view canonical) {
  if (canonical == "id") return backend_node_id_value(graph.backend, node);
  if (canonical == "title") return backend_node_title_value(graph.backend, node);
  return backend_node_property_value(graph.backend, node, InternedKey::of(canonical));
}

std::uint64_t count_distinct(const DirGraph& graph, const TypeNodeList& nodes,
                             std::string_view canonical) {
  std::unordered_set<Value, ValueHash, ValueEq> seen;
  for (auto it = nodes.begin(); it != std::default_sentinel; ++it) {
    const std::uint32_t node = *it;
    if (!backend_node_slot(graph.backend, node)) continue;  // removed meanwhile
    std::optional<Value> value = node_value(graph, node, canonical);
    if (!value || value->kind() == ValueKind::Null) continue;
    seen.insert(std::move(*value));
  }
  return seen.size();
}

}  // namespace

// If a type declares email as its id field, both "email" and "id" map to "id" and share one cache
// entry.
std::string stats_property_name(const DirGraph& graph, std::string_view node_type,
                                std::string_view property) {
  auto declared = [&](const auto& table) {
    auto it = table.find(std::string(node_type));
    return it != table.end() && it->second == property;
  };
  if (declared(*graph.id_field_aliases)) return "id";
  if (declared(*graph.title_field_aliases)) return "title";
  return std::string(property);
}

std::optional<std::uint64_t> cached_property_stats(const DirGraph& graph,
                                                   std::string_view node_type,
                                                   std::string_view property) {
  const std::optional<TypeNodeList> nodes = type_index_lookup(graph.type_index, node_type);
  if (!nodes) return std::nullopt;
  const std::uint64_t size = nodes->size();
  if (size == 0 || size > kPropertyStatsNodeLimit) return std::nullopt;
  auto key =
      std::make_pair(std::string(node_type), stats_property_name(graph, node_type, property));

  PropertyStatsCache& cache = *graph.property_stats;
  {
    std::shared_lock lock(cache.mutex);
    if (cache.generation == graph.generation && !cache.entries.empty()) {
      if (auto it = cache.entries.find(key); it != cache.entries.end()) {
        // A stored 0 means that no node carried the property. It is kept so that the walk is not
        // repeated, but reported as none.
        if (it->second == 0) return std::nullopt;
        return it->second;
      }
    }
  }
  // With no lock held, two threads that miss together may both count the same key; the later write
  // then replaces the earlier entry.
  const std::uint64_t count = count_distinct(graph, *nodes, key.second);
  {
    std::unique_lock lock(cache.mutex);
    // The generation is tested again because the shared lock was released in between, and another
    // thread may have cleared and refilled the cache. Clearing without this test would drop its
    // fresh entries.
    if (cache.generation != graph.generation) {
      cache.entries.clear();
      cache.generation = graph.generation;
    }
    cache.entries.insert_or_assign(std::move(key), count);
  }
  if (count == 0) return std::nullopt;
  return count;
}

}  // namespace tarnel::engine
