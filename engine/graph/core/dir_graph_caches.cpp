/*
 * Computes planner statistics by walking nodes or edges and keeps the results in the graph's
 * mutable caches. A reader probes under a shared lock, does the walk unlocked, then takes the
 * exclusive lock to store what it found. Property statistics are tied to the graph's generation
 * and refresh themselves; the edge caches carry no such stamp, so they stay until they are
 * invalidated or replaced by an install. Edge walks count by interned key first and turn keys into
 * names at the end, once per distinct key or triple.
 */
#include "engine/graph/core/dir_graph_caches.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"

namespace tarnel::engine {
namespace {

std::uint64_t count_distinct(const DirGraph& graph, const TypeNodeList& nodes,
                             std::string_view canonical) {
  const GraphBackend& backend = resolve(graph.backend);
  // Disk records resolved below stay valid until their values are copied into the set.
  auto scope = arena_begin_read(backend);
  std::unordered_set<Value, ValueHash, ValueEq> seen;
  for (auto it = nodes.begin(); it != std::default_sentinel; ++it) {
    const std::optional<NodeView> view = storage_resolve_node(backend, *it);
    if (!view) continue;  // removed meanwhile
    const ValueLookup value = node_property_by_name(*view, canonical);
    // A node that yields no value for the property adds nothing, so a final count of 0 means that
    // no node supplied one.
    if (const Value* v = value.get()) seen.insert(*v);
  }
  return seen.size();
}

struct TripleKeyHash {
  std::size_t operator()(const std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>& k) const {
    const InternedKeyHash h;
    std::size_t seed = h(InternedKey(std::get<0>(k)));
    // Multiplying by 31 between the parts makes the hash depend on position, so swapping source
    // and target normally gives another bucket. The map still compares whole tuples, so a
    // collision costs time and not correctness.
    seed = seed * 31 + h(InternedKey(std::get<1>(k)));
    return seed * 31 + h(InternedKey(std::get<2>(k)));
  }
};

}  // namespace

std::optional<std::uint64_t> cached_property_stats(const DirGraph& graph,
                                                   std::string_view node_type,
                                                   std::string_view property) {
  const std::optional<TypeNodeList> nodes = type_index_lookup(graph.type_index, node_type);
  if (!nodes) return std::nullopt;
  const std::uint64_t size = nodes->size();
  // The limit itself is still counted: 200,000 nodes are walked, 200,001 are not. The test comes
  // before the key is built and before any lock is taken.
  if (size == 0 || size > kPropertyStatsNodeLimit) return std::nullopt;
  auto key = std::make_pair(std::string(node_type),
                            std::string(canonical_property_name(graph, node_type, property)));

  PropertyStatsCache& cache = *graph.property_stats;
  {
    std::shared_lock lock(cache.mutex);
    if (cache.generation == graph.generation && !cache.entries.empty()) {
      if (auto it = cache.entries.find(key); it != cache.entries.end()) {
        // A stored 0 is a remembered "no node carries it". It saves the walk on the next call and
        // is reported as none, just as after a fresh count.
        if (it->second == 0) return std::nullopt;
        return it->second;
      }
    }
  }
  // The count borrows key.second as a view, so the key may be moved into the cache only after this
  // call.
  const std::uint64_t count = count_distinct(graph, *nodes, key.second);
  {
    std::unique_lock lock(cache.mutex);
    // The generation is compared again because the shared lock was released for the walk and
    // another thread may have refilled the cache. Old entries must go before the new stamp is set,
    // or they would pass as current.
    if (cache.generation != graph.generation) {
      cache.entries.clear();
      cache.generation = graph.generation;
    }
    cache.entries.insert_or_assign(std::move(key), count);
  }
  if (count == 0) return std::nullopt;
  return count;
}

std::expected<EdgeTypeCounts, EngineError> edge_type_counts(const DirGraph& graph) {
  {
    std::shared_lock lock(graph.edge_type_counts_mutex);
    if (graph.edge_type_counts) return *graph.edge_type_counts;
  }
  std::unordered_map<InternedKey, std::uint64_t, InternedKeyHash> by_key;
  backend_for_each_edge(resolve(graph.backend), [&](std::uint32_t, std::uint32_t, std::uint32_t,
                                                    InternedKey type) { ++by_key[type]; });
  auto table = std::make_shared<NameTable<std::uint64_t>>();
  table->reserve(by_key.size());
  for (const auto& [key, count] : by_key) {
    // A key that cannot be resolved returns here, before anything is stored, so the cache stays
    // absent and a later call walks the edges again.
    TARNEL_TRY(std::string_view name, graph.interner.resolve(key));
    table->emplace(std::string(name), count);
  }
  EdgeTypeCounts shared = std::move(table);
  std::unique_lock lock(graph.edge_type_counts_mutex);
  // Storing swaps the handle and leaves the old table untouched, so callers holding an earlier
  // handle can go on reading it.
  graph.edge_type_counts = shared;  // a table built meanwhile is dropped
  return shared;
}

bool has_edge_type_counts(const DirGraph& graph) {
  std::shared_lock lock(graph.edge_type_counts_mutex);
  return graph.edge_type_counts.has_value();
}

std::expected<std::vector<ConnectivityTriple>, EngineError> type_connectivity(
    const DirGraph& graph) {
  {
    std::shared_lock lock(graph.type_connectivity_mutex);
    if (graph.type_connectivity) return *graph.type_connectivity;
  }
  const GraphBackend& backend = resolve(graph.backend);
  auto scope = arena_begin_read(backend);
  using Triple = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;
  std::unordered_map<Triple, std::uint64_t, TripleKeyHash> counts;
  backend_for_each_edge(
      backend, [&](std::uint32_t, std::uint32_t source, std::uint32_t target, InternedKey type) {
        const std::optional<InternedKey> src = backend_node_type(backend, source);
        if (!src) return;
        const std::optional<InternedKey> tgt = backend_node_type(backend, target);
        if (!tgt) return;
        // Parallel edges fold into one entry: two KNOWS edges from Person to Person and one OWNS
        // edge from Person to Car give two triples, with counts 2 and 1.
        ++counts[Triple{src->value(), type.value(), tgt->value()}];
      });
  std::vector<ConnectivityTriple> triples;
  triples.reserve(counts.size());
  for (const auto& [key, count] : counts) {
    TARNEL_TRY(std::string_view src, graph.interner.resolve(InternedKey(std::get<0>(key))));
    TARNEL_TRY(std::string_view conn, graph.interner.resolve(InternedKey(std::get<1>(key))));
    TARNEL_TRY(std::string_view tgt, graph.interner.resolve(InternedKey(std::get<2>(key))));
    triples.push_back({std::string(src), std::string(conn), std::string(tgt), count});
  }
  std::unique_lock lock(graph.type_connectivity_mutex);
  // The cache takes a copy and the caller gets the local list, so changing the returned list does
  // not touch the cached one.
  graph.type_connectivity = triples;  // a list stored meanwhile is dropped
  return triples;
}

std::optional<std::vector<ConnectivityTriple>> cached_type_connectivity(const DirGraph& graph) {
  std::shared_lock lock(graph.type_connectivity_mutex);
  return graph.type_connectivity;
}

bool has_type_connectivity(const DirGraph& graph) {
  std::shared_lock lock(graph.type_connectivity_mutex);
  return graph.type_connectivity.has_value();
}

// Each lock is released before the next is taken, so a concurrent reader may find one cache
// cleared and another still filled.
void invalidate_edge_caches(const DirGraph& graph) {
  {
    std::unique_lock lock(graph.edge_type_counts_mutex);
    graph.edge_type_counts.reset();
  }
  {
    std::unique_lock lock(graph.type_connectivity_mutex);
    graph.type_connectivity.reset();
  }
  std::lock_guard lock(graph.algorithm_memo_mutex);
  graph.algorithm_memo.reset();
}

void install_edge_type_counts(const DirGraph& graph, NameTable<std::uint64_t> counts) {
  // The table is allocated before the lock is taken, which keeps the locked part down to a handle
  // swap.
  auto shared = std::make_shared<const NameTable<std::uint64_t>>(std::move(counts));
  std::unique_lock lock(graph.edge_type_counts_mutex);
  graph.edge_type_counts = std::move(shared);
}

void install_type_connectivity(const DirGraph& graph, std::vector<ConnectivityTriple> triples) {
  std::unique_lock lock(graph.type_connectivity_mutex);
  graph.type_connectivity = std::move(triples);
}

}  // namespace tarnel::engine
