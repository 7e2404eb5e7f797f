#pragma once
// The graph object: the engine's root for one opened graph.
//
// A `DirGraph` owns the storage backend and every graph-level table beside the node and edge
// data: the type index, the type and connection metadata, the interner, the declared indexes and
// constraints, the secondary labels and the planner statistics caches. It is a plain structure:
// the loaders fill its stores, then hand it out as a shared read-only value; from then on only the
// stores behind their own locks change. A constructed graph is empty but complete: every store
// exists.
//
// Identity: each construction takes the next value of a process-wide counter (starting at 1), so
// graph numbers are unique within the process and increase in order of construction.
//
// Dropping the last holder of a spill list (the last graph sharing it, or a load still holding it)
// removes the temporary directories listed there, and only those that are private directories of
// this engine (named with its prefixes directly under the temp root); it never removes anything
// else.
//
// Thread safety: many threads read one graph through shared references; the graph's own fields
// are not written then. Each lock below guards only its own store; no operation holds two.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/datatypes/interner.h"
#include "engine/graph/core/graph_declarations.h"
#include "engine/graph/indexes/embedding_store.h"
#include "engine/graph/indexes/index_tables.h"
#include "engine/graph/indexes/text_index.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/disk/type_index.h"
#include "engine/graph/storage/id_index.h"
#include "engine/graph/storage/string_hash.h"
#include "engine/graph/storage/timeseries_store.h"
#include "engine/graph/storage/type_schema.h"

namespace tarnel::engine {

template <class V>
using NameTable = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;
using NameSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

// The engine version written into new graphs.
inline constexpr char kLibraryVersion[] = "0.17.7";
inline constexpr std::uint32_t kFormatVersion = 6;
inline constexpr double kDefaultAutoVacuumThreshold = 0.3;

struct CdcHandoff {
  std::uint64_t epoch = 0;
  std::uint64_t last_seq = 0;
};

// The change-capture log of a graph (defined with its reads and its publish); absent while capture
// is off.
struct CdcLog;

// One (source node type, connection type, target node type) triple with its edge count.
struct ConnectivityTriple {
  std::string src;
  std::string conn;
  std::string tgt;
  std::uint64_t count = 0;
};

// Temporary spill directories created for this graph; shared with the loads that add to it and
// with graphs built from it. Destroying the list removes its engine-private directories with their
// contents, without following symlinks; a directory already gone, or one that cannot be removed,
// is skipped.
struct SpillDirs {
  SpillDirs() = default;
  SpillDirs(const SpillDirs&) = delete;
  SpillDirs& operator=(const SpillDirs&) = delete;
  ~SpillDirs();

  std::mutex mutex;
  std::vector<std::filesystem::path> paths;  // guarded by mutex
};

struct PropertyStatsCache {
  mutable std::shared_mutex mutex;
  std::uint64_t generation = 0;  // guarded by mutex
  // (node type name, canonical property name) → distinct-value count; guarded by mutex.
  std::map<std::pair<std::string, std::string>, std::uint64_t> entries;
};

struct DirGraph {
  // Identity and versions.
  std::uint64_t graph_number = 0;
  std::uint64_t generation = 0;
  std::string library_version;
  std::uint32_t format_version = 0;
  std::optional<double> auto_vacuum_threshold = kDefaultAutoVacuumThreshold;
  std::uint32_t user_schema_version = 0;
  std::uint64_t checkpoint_lsn = 0;
  // With a locked schema, properties a node type does not declare and declared-type conflicts fail
  // a query instead of warning; plans are cached apart for each state.
  bool schema_locked = false;
  // Set when queries may not change the graph; a query then never catches a lagging vector index
  // up either. The openers of this product leave it clear: catching up touches memory only.
  bool read_only = false;
  std::optional<CdcHandoff> cdc_handoff;
  std::shared_ptr<CdcLog> cdc_log;

  // Storage.
  GraphBackend backend;
  // The storage-mode setting: set when the graph was switched to mapped mode, clear for memory.
  bool mapped_mode = false;
  std::shared_ptr<SpillDirs> spill_dirs = std::make_shared<SpillDirs>();

  // Type and name tables.
  TypeIndex type_index;
  // Node type name → its declared properties (property name → type name).
  std::shared_ptr<NameTable<NameTable<std::string>>> node_type_metadata =
      std::make_shared<NameTable<NameTable<std::string>>>();
  std::shared_ptr<NameTable<TypeSchemaHandle>> type_schemas =
      std::make_shared<NameTable<TypeSchemaHandle>>();
  std::shared_ptr<NameTable<std::string>> id_field_aliases =
      std::make_shared<NameTable<std::string>>();
  std::shared_ptr<NameTable<std::string>> title_field_aliases =
      std::make_shared<NameTable<std::string>>();
  // Connection type name → its declared metadata (property name → type name).
  std::shared_ptr<NameTable<NameTable<std::string>>> connection_type_metadata =
      std::make_shared<NameTable<NameTable<std::string>>>();
  std::shared_ptr<NameTable<std::string>> parent_types = std::make_shared<NameTable<std::string>>();
  StringInterner interner;

  // Declared indexes and constraints: (node type, property) and (node type, properties) keys.
  std::vector<std::pair<std::string, std::string>> property_index_keys;
  std::vector<std::pair<std::string, std::vector<std::string>>> composite_index_keys;
  std::vector<std::pair<std::string, std::string>> range_index_keys;
  std::vector<std::pair<std::string, std::vector<std::string>>> unique_constraint_keys;
  NameSet constraint_names;

  // Per node type, id value → node index: built on first use, installed at load, or answered from
  // a disk graph's id index file (`lookup_node_by_id` in id_lookup.h).
  IdIndexes id_indexes;
  // The indexes built from the key lists above, and the flag saying they are not built yet.
  IndexTables indexes;
  // Schema, constraints, ontology and configurations moved in from the metadata record.
  GraphDeclarations declarations;

  // Secondary labels: label key → ascending node indexes; read only when the flag is set.
  bool has_secondary_labels = false;
  std::unordered_map<InternedKey, std::vector<std::uint32_t>, InternedKeyHash> secondary_labels;

  // Stored embeddings (with their vector indexes), time series and text indexes; each replaced
  // as a whole by a load. The search indexes change later only under their own locks.
  EmbeddingStores embedding_stores;
  TimeseriesStore timeseries;
  TextIndexMap text_indexes;

  // Settings stored with the graph.
  NameTable<std::string> graph_instructions;
  std::map<std::string, std::vector<std::string>> managed_labels;

  // Planner statistics caches.
  std::shared_ptr<PropertyStatsCache> property_stats = std::make_shared<PropertyStatsCache>();
  // Filled lazily through a shared graph (dir_graph_caches.h), hence mutable.
  mutable std::shared_mutex edge_type_counts_mutex;
  mutable std::optional<std::shared_ptr<const NameTable<std::uint64_t>>>
      edge_type_counts;  // guarded
  mutable std::shared_mutex type_connectivity_mutex;
  mutable std::optional<std::vector<ConnectivityTriple>> type_connectivity;  // guarded
  // The adjacency the graph algorithms keep between calls (algorithms/adjacency_memo.h), held
  // untyped here; filled lazily through a shared graph, hence mutable.
  mutable std::mutex algorithm_memo_mutex;
  mutable std::shared_ptr<void> algorithm_memo;  // guarded

  // Use `new_graph` or `new_graph_for_load`.
  DirGraph(GraphBackend backend, std::string library_version, std::uint32_t format_version);
  // Defined with the constructor, so that units which only hold a graph do not each compile the
  // teardown of every table above.
  ~DirGraph();
  DirGraph(const DirGraph&) = delete;
  DirGraph& operator=(const DirGraph&) = delete;
};

// The empty graph: a Memory backend over an empty slot graph, library version "0.17.7", format
// version 6.
[[nodiscard]] DirGraph new_graph();
// The same with the loader's backend, an empty library version and format version 0.
[[nodiscard]] DirGraph new_graph_for_load(GraphBackend backend);

// Whether `dir` is a directory the engine created for itself and may remove: a direct child of
// the temp root whose name carries one of the engine's private-directory prefixes.
[[nodiscard]] bool is_engine_private_dir(const std::filesystem::path& dir);

}  // namespace tarnel::engine
