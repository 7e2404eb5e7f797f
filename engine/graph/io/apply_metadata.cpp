/*
 * Turns a decoded metadata record into graph state, mostly by moving its maps into the
 * declarations and the graph's own tables. Order matters while applying: the ontology goes in
 * before the class ancestors are computed from it, and the connection types and edge counts go in
 * before connectivity may be derived from both. One staleness test serves both the install step
 * and the later drop. Connection type keys are filled by a separate call, from the installed
 * connection names when there are some, else from a scan of the edges.
 */
#include "engine/graph/io/apply_metadata.h"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/load_arena.h"
#include "engine/graph/records/file_metadata.h"

namespace tarnel::engine {
namespace {

// The record's text maps use the standard hash; the graph's tables take the engine's
// heterogeneous one. Entries are moved, not copied.
template <class V>
NameTable<V> into_name_table(std::unordered_map<std::string, V>&& source) {
  NameTable<V> table;
  table.reserve(source.size());
  while (!source.empty()) {
    // `extract` hands over the whole map node with a mutable key; through an iterator the key is
    // const and could only be copied. Each pass removes one entry, so the loop ends with the
    // source empty.
    auto node = source.extract(source.begin());
    table.emplace(std::move(node.key()), std::move(node.mapped()));
  }
  return table;
}

// Two-level form of the conversion above: outer keys move here and each inner map goes through
// `into_name_table`, so the inner strings move as well.
NameTable<NameTable<std::string>> into_nested_name_table(records::NodeTypeMetadata&& source) {
  NameTable<NameTable<std::string>> table;
  table.reserve(source.size());
  while (!source.empty()) {
    auto node = source.extract(source.begin());
    table.emplace(std::move(node.key()), into_name_table(std::move(node.mapped())));
  }
  return table;
}

std::vector<ConnectivityTriple> into_triples(std::vector<records::ConnectivityTriple>&& source) {
  std::vector<ConnectivityTriple> triples;
  triples.reserve(source.size());
  for (auto& t : source) {
    // Initialised by position: source, connection, target, count. The first three are all names,
    // so a swapped pair would compile unnoticed.
    triples.push_back({std::move(t.src), std::move(t.conn), std::move(t.tgt), t.count});
  }
  return triples;
}

// The chain of is_a parents of `name`, nearest first; at most one name more than the map has
// classes, so a cycle ends.
std::vector<const std::string*> class_ancestors(const records::ClassMap& classes,
                                                const std::string& name) {
  // The pointers refer to strings inside the class map, so the chain is usable only while that map
  // stays unchanged.
  std::vector<const std::string*> chain;
  const std::string* current = &name;
  // With A is_a B and B is_a A, the walk from A collects B, A, B and stops at three names for two
  // classes.
  while (chain.size() <= classes.size()) {
    auto it = classes.find(*current);
    // A parent that is named but not itself declared is still in the chain; the walk ends there
    // because its lookup finds nothing.
    if (it == classes.end() || !it->second.is_a) break;
    current = &*it->second.is_a;
    chain.push_back(current);
  }
  return chain;
}

// Recomputes the whole table from the installed ontology. A class without a parent gets no entry,
// so a missing key means no ancestors. An interner failure returns at once, leaving the classes
// handled so far in the table.
Result<void, EngineError> rebuild_class_ancestors(DirGraph& graph) {
  auto& ancestors = graph.declarations.ontology_class_ancestors;
  ancestors.clear();
  const records::ClassMap& classes = graph.declarations.ontology->classes;
  for (const auto& [name, decl] : classes) {
    auto chain = class_ancestors(classes, name);
    if (chain.empty()) continue;
    TARNEL_TRY(InternedKey key, graph.interner.intern(name));
    std::vector<InternedKey> keys;
    keys.reserve(chain.size());
    for (const std::string* ancestor : chain) {
      TARNEL_TRY(InternedKey ancestor_key, graph.interner.intern(*ancestor));
      keys.push_back(ancestor_key);
    }
    ancestors.insert_or_assign(key, std::move(keys));
  }
  return {};
}

// Triples of every connection type's sources × targets, carrying the type's stored edge count.
void derive_type_connectivity(DirGraph& graph) {
  const auto& connection_types = *graph.declarations.connection_types;
  if (connection_types.empty()) return;
  // Held to the end of the function because `counts` refers into the shared table. The
  // connectivity lock is taken while this one is held, so the order is counts first, then
  // connectivity.
  std::shared_lock counts_lock(graph.edge_type_counts_mutex);
  if (!graph.edge_type_counts) return;
  const NameTable<std::uint64_t>& counts = **graph.edge_type_counts;
  std::vector<ConnectivityTriple> triples;
  for (const auto& [conn, info] : connection_types) {
    auto it = counts.find(conn);
    std::uint64_t count = it == counts.end() ? 0 : it->second;
    for (const auto& src : info.source_types) {
      // The type's total is repeated for each pair, not split: 7 KNOWS edges with sources A and B
      // and target C give (A, KNOWS, C, 7) and (B, KNOWS, C, 7).
      for (const auto& tgt : info.target_types) triples.push_back({src, conn, tgt, count});
    }
  }
  if (triples.empty()) return;
  std::unique_lock connectivity_lock(graph.type_connectivity_mutex);
  graph.type_connectivity = std::move(triples);
}

}  // namespace

bool backend_has_edges(const DirGraph& graph) {
  const GraphBackend& backend = resolve(graph.backend);
  if (const DiskGraph* disk = backend_disk_graph(backend)) return disk->edge_count > 0;
  if (const auto* memory = std::get_if<MemoryGraphHandle>(&backend.handle)) {
    // A null handle counts as a backend without edges.
    return *memory && (*memory)->graph.edge_count() > 0;
  }
  if (const auto* mapped = std::get_if<MappedGraphHandle>(&backend.handle)) {
    return *mapped && (*mapped)->graph.edge_count() > 0;
  }
  return false;
}

bool is_stale_type_connectivity(const DirGraph& graph,
                                const std::vector<ConnectivityTriple>& triples) {
  if (triples.empty()) return false;
  for (const auto& triple : triples) {
    if (triple.count != 0) return false;
  }
  // Zero counts are correct for a graph without edges, so the backend decides, and only after no
  // triple has shown a non-zero count.
  return backend_has_edges(graph);
}

bool drop_stale_type_connectivity(DirGraph& graph) {
  // One exclusive lock covers both the test and the reset, so the list judged stale is the one
  // dropped.
  std::unique_lock lock(graph.type_connectivity_mutex);
  if (!graph.type_connectivity || !is_stale_type_connectivity(graph, *graph.type_connectivity)) {
    return false;
  }
  graph.type_connectivity.reset();
  return true;
}

Result<void, EngineError> apply_file_metadata(records::FileMetadata metadata, DirGraph& graph,
                                              bool portable) {
  GraphDeclarations& decl = graph.declarations;
  decl.schema_definition = std::move(metadata.schema_definition);

  graph.property_index_keys = std::move(metadata.property_index_keys);
  graph.composite_index_keys = std::move(metadata.composite_index_keys);
  graph.range_index_keys = std::move(metadata.range_index_keys);
  graph.unique_constraint_keys = std::move(metadata.unique_constraint_keys);

  graph.constraint_names.clear();
  // The names are copied into the set while the record still holds the map; it is moved away right
  // after.
  for (const auto& [name, constraint] : metadata.constraint_names) {
    graph.constraint_names.insert(name);
  }
  decl.named_constraints = std::move(metadata.constraint_names);

  decl.ddl_unique_constraints = std::move(metadata.ddl_unique_constraints);
  decl.ddl_not_null_constraints = std::move(metadata.ddl_not_null_constraints);
  decl.ddl_property_type_constraints = std::move(metadata.ddl_property_type_constraints);
  decl.rel_ddl_not_null_constraints = std::move(metadata.rel_ddl_not_null_constraints);
  decl.rel_ddl_property_type_constraints = std::move(metadata.rel_ddl_property_type_constraints);

  graph.node_type_metadata = std::make_shared<NameTable<NameTable<std::string>>>(
      into_nested_name_table(std::move(metadata.node_type_metadata)));
  // The graph's per-connection property-type table is read by code that knows only property
  // types; the full descriptions stay in the declarations.
  auto connection_properties = std::make_shared<NameTable<NameTable<std::string>>>();
  connection_properties->reserve(metadata.connection_type_metadata.size());
  // Reads the descriptions by copy, so it has to run before they are moved into the declarations
  // below.
  for (const auto& [name, info] : metadata.connection_type_metadata) {
    NameTable<std::string> properties(info.property_types.begin(), info.property_types.end());
    connection_properties->emplace(name, std::move(properties));
  }
  graph.connection_type_metadata = std::move(connection_properties);
  decl.connection_types = std::make_shared<const records::ConnectionTypeMetadata>(
      std::move(metadata.connection_type_metadata));
  graph.id_field_aliases = std::make_shared<NameTable<std::string>>(
      into_name_table(std::move(metadata.id_field_aliases)));
  graph.title_field_aliases = std::make_shared<NameTable<std::string>>(
      into_name_table(std::move(metadata.title_field_aliases)));

  graph.auto_vacuum_threshold = metadata.auto_vacuum_threshold;

  graph.parent_types =
      std::make_shared<NameTable<std::string>>(into_name_table(std::move(metadata.parent_types)));
  decl.ontology = std::make_shared<const records::OntologyStore>(std::move(metadata.ontology));

  decl.managed_labels = std::move(metadata.managed_labels);
  decl.table_property_meta = std::move(metadata.table_property_meta);
  decl.property_shapes = std::move(metadata.property_shapes);

  // Needs the ontology installed above. A failure here returns with everything before it applied
  // and everything after it untouched.
  TARNEL_TRY_VOID(rebuild_class_ancestors(graph));

  graph.graph_instructions = into_name_table(std::move(metadata.graph_instructions));
  graph.user_schema_version = metadata.user_schema_version;
  graph.checkpoint_lsn = metadata.checkpoint_lsn;
  // Cleared first, so a record without a handoff leaves none behind from before.
  graph.cdc_handoff.reset();
  if (metadata.cdc_handoff) {
    graph.cdc_handoff = CdcHandoff{metadata.cdc_handoff->epoch, metadata.cdc_handoff->last_seq};
  }

  decl.spatial_configs = std::move(metadata.spatial_configs);
  decl.timeseries_configs = std::move(metadata.timeseries_configs);
  decl.temporal_node_configs = std::move(metadata.temporal_node_configs);
  decl.temporal_edge_configs = std::move(metadata.temporal_edge_configs);

  graph.library_version = std::move(metadata.library_version);

  if (metadata.edge_type_counts) {
    auto counts = std::make_shared<const NameTable<std::uint64_t>>(
        into_name_table(std::move(*metadata.edge_type_counts)));
    // The table is built before locking, so the lock covers just the pointer swap. It ends with
    // this block, before `derive_type_connectivity` locks the same mutex.
    std::unique_lock lock(graph.edge_type_counts_mutex);
    graph.edge_type_counts = std::move(counts);
  }

  bool connectivity_installed = false;
  if (metadata.type_connectivity) {
    auto triples = into_triples(std::move(*metadata.type_connectivity));
    // An empty stored list is installed too and stands as the answer, which keeps the derivation
    // below from running. A list refused as stale leaves the flag false, so a portable load
    // derives a fresh one from the edge counts.
    if (triples.empty() || !is_stale_type_connectivity(graph, triples)) {
      std::unique_lock lock(graph.type_connectivity_mutex);
      graph.type_connectivity = std::move(triples);
      connectivity_installed = true;
    }
  }
  if (!connectivity_installed && portable) derive_type_connectivity(graph);
  return {};
}

namespace {

// Edges per block of the connection-key scan.
constexpr std::size_t kConnectionKeyBlock = std::size_t{1} << 16;

// The distinct connection types of the live edges in [first, last), in the order first met.
std::vector<InternedKey> block_connection_keys(const StableGraph& slots, std::uint32_t first,
                                               std::uint32_t last) {
  std::vector<InternedKey> keys;
  std::unordered_set<InternedKey, InternedKeyHash> seen;
  // A graph has few connection types over many edges: the last few keys met spare the set a
  // lookup for most edges.
  std::array<InternedKey, 4> recent{};
  // Marks the slots of `recent` that hold a key already met; without it a default-valued slot
  // could match a real key that was never listed.
  std::array<bool, 4> held{};
  std::size_t next = 0;
  for (std::uint32_t edge = first; edge < last; ++edge) {
    const EdgeRecord* record = slots.edge_weight(edge);
    // Slots without a live edge yield null and are passed over.
    if (record == nullptr) continue;
    const InternedKey key = record->connection_type;
    bool known = false;
    for (std::size_t i = 0; i < recent.size(); ++i) known = known || (held[i] && recent[i] == key);
    if (known) continue;
    if (seen.insert(key).second) keys.push_back(key);
    // The window is a ring, overwritten oldest first. After keys A, B, C, D, E, slot 0 holds E; a
    // later A misses the window, but the set refuses it, so it is listed once.
    recent[next] = key;
    held[next] = true;
    next = (next + 1) % recent.size();
  }
  return keys;
}

}  // namespace

void fill_connection_type_keys(DirGraph& graph) {
  auto& keys = graph.declarations.connection_type_keys;
  // A set that already has keys is kept as it is, so a repeated call changes nothing.
  if (!keys.empty()) return;
  const auto& connection_types = *graph.declarations.connection_types;
  if (!connection_types.empty()) {
    for (const auto& [name, info] : connection_types) {
      InternedKey key = InternedKey::of(name);
      if (graph.interner.try_intern(key, name)) keys.insert(key);  // a collision is ignored
    }
    // With connection metadata the edges are not scanned, so a declared type is listed even if no
    // edge uses it.
    return;
  }
  const GraphBackend& backend = resolve(graph.backend);
  if (const DiskGraph* disk = backend_disk_graph(backend)) {
    auto scope = arena_begin_read(backend);
    // Runs to the edge bound, not the edge count, because deleted entries still occupy positions
    // and are skipped inside.
    for (std::uint64_t edge = 0; edge < disk->edge_bound(); ++edge) {
      EdgeEndpoint endpoint = disk_edge_endpoint(*disk, static_cast<std::uint32_t>(edge));
      if (!endpoint.is_deleted()) keys.insert(InternedKey(endpoint.connection_type));
    }
    return;
  }
  const StableGraph* slots = nullptr;
  if (const auto* memory = std::get_if<MemoryGraphHandle>(&backend.handle)) {
    slots = *memory ? &(*memory)->graph : nullptr;
  } else if (const auto* mapped = std::get_if<MappedGraphHandle>(&backend.handle)) {
    slots = *mapped ? &(*mapped)->graph : nullptr;
  }
  if (slots == nullptr) return;
  // The edges are read in blocks side by side, each block listing its distinct keys in the order
  // it first meets them; the lists are then inserted block by block, so the set sees its keys in
  // the order one walk over the edges would have and comes out the same.
  const std::uint32_t bound = slots->edge_bound();
  // Rounds up, in `size_t` so the sum cannot wrap in 32 bits: 0 edge slots give 0 blocks, 65536
  // give 1 and 65537 give 2.
  const std::size_t blocks = (std::size_t{bound} + kConnectionKeyBlock - 1) / kConnectionKeyBlock;
  std::vector<std::vector<InternedKey>> found(blocks);
  const auto scan = [&](std::size_t block) {
    const std::uint32_t first = static_cast<std::uint32_t>(block * kConnectionKeyBlock);
    // The last block is clipped to the bound: with 70000 slots, block 1 covers 65536 up to but not
    // including 70000.
    const std::uint32_t last =
        static_cast<std::uint32_t>(std::min<std::size_t>(bound, first + kConnectionKeyBlock));
    // Each block writes only its own element of a vector sized beforehand, so the tasks need no
    // lock.
    found[block] = block_connection_keys(*slots, first, last);
  };
  // A single block runs on the calling thread without entering the arena.
  if (blocks > 1) {
    load_arena().execute(
        [&] { tbb::parallel_for(std::size_t{0}, blocks, scan, tbb::static_partitioner()); });
  } else if (blocks == 1) {
    scan(0);
  }
  for (const auto& block : found) {
    // Runs on one thread after the scans have finished; a key found in several blocks is kept once
    // by the set.
    for (const InternedKey key : block) keys.insert(key);
  }
}

}  // namespace tarnel::engine
