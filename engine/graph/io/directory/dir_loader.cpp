/*
 * Opens a disk-graph directory as a ready graph by running a fixed sequence of steps over one
 * private `DirGraph`. Metadata and the interner come first, then the edge arrays become the
 * backend, and the type index, schemas, columns, id index and remaining sidecars are laid over
 * them. Later steps lean on earlier ones: the indexes resolve names through the interner, and
 * rebuilding the type table reads node slots from the backend. Damage to required data fails the
 * load, while compressed index copies and the connectivity sidecar are caches whose faults are
 * passed over.
 */
#include "engine/graph/io/directory/dir_loader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

#include <fmt/format.h>

#include "engine/base/engine_error.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/apply_metadata.h"
#include "engine/graph/io/directory/column_segments.h"
#include "engine/graph/io/directory/directory_layout.h"
#include "engine/graph/io/directory/disk_interner.h"
#include "engine/graph/io/directory/disk_sidecars.h"
#include "engine/graph/io/directory/fast_load_sidecars.h"
#include "engine/graph/io/directory/sidecar_files.h"
#include "engine/graph/io/directory/type_metadata_sidecars.h"
#include "engine/graph/io/entry_guard.h"
#include "engine/graph/io/index_rebuild.h"
#include "engine/graph/io/load_options.h"
#include "engine/graph/io/load_timing.h"
#include "engine/graph/records/file_metadata.h"
#include "engine/graph/storage/disk/disk_graph.h"
#include "engine/graph/storage/disk/id_index_file.h"
#include "engine/graph/storage/disk/open_disk_graph.h"
#include "engine/graph/storage/disk/type_index_file.h"

namespace tarnel::engine {
namespace {

using GraphResult = Result<std::shared_ptr<DirGraph>, IoError>;

// Tests presence only, so a variable set to an empty value still counts.
bool env_present(const char* name) { return std::getenv(name) != nullptr; }

IoError engine_io_error(const EngineError& error) {
  return IoError::invalid_data(fmt_engine_error(error));
}

// Metadata record, type metadata sidecars and the record's application.
Status<IoError> load_metadata(const std::filesystem::path& root, DirGraph& graph) {
  const auto path = root / "metadata.json";
  // A directory without this record is accepted, and the graph keeps what `new_graph` gave it.
  if (!disk_file_exists(path)) return {};
  TARNEL_TRY(const std::string text, read_disk_file(path));
  auto parsed = records::parse_file_metadata_json(text);
  if (!parsed) return std::unexpected(IoError::invalid_data(parsed.error().text()));
  records::FileMetadata metadata = std::move(*parsed);
  // A record that names no mode passes; one that names any mode but disk is refused before
  // anything is applied to the graph.
  if (metadata.storage_mode) {
    TARNEL_TRY(const StorageMode mode, file_storage_mode(metadata));
    if (mode != StorageMode::Disk) {
      return std::unexpected(disk_metadata_mode_error(storage_mode_name(mode)));
    }
  }
  // The sidecars are merged into the record before it is applied, so the graph receives one
  // combined set of metadata.
  TARNEL_TRY(metadata, apply_type_metadata_sidecars(root, std::move(metadata)));
  if (auto applied = apply_file_metadata(std::move(metadata), graph, false); !applied) {
    return std::unexpected(engine_io_error(applied.error()));
  }
  return {};
}

// Hands the opened arrays to the graph; their decompression cache becomes a working directory.
void install_disk_backend(DirGraph& graph, OpenedDiskGraph opened,
                          const std::filesystem::path& top) {
  auto disk = std::make_unique<DiskGraph>(std::move(opened.graph));
  disk->directory = top;
  if (!disk->zst_cache_dir.empty()) {
    // The list of working directories is shared and guarded by its own mutex. The path is copied
    // into it before `disk` is moved into the backend.
    const std::lock_guard lock(graph.spill_dirs->mutex);
    graph.spill_dirs->paths.push_back(disk->zst_cache_dir);
  }
  graph.backend = GraphBackend::disk(std::move(disk));
}

// Tries three sources in order: the mapped index files, the compressed copy, then a scan of the
// node slots. An error from the mapped files fails the load; only their absence leads to the next
// source.
Status<IoError> load_type_index(const std::filesystem::path& root, DirGraph& graph) {
  const disk::TypeKeyResolver resolve = [&graph](std::uint64_t key) -> std::optional<std::string> {
    auto name = graph.interner.resolve(InternedKey(key));
    if (!name) return std::nullopt;
    return std::string(*name);
  };
  TARNEL_TRY(auto mapped, disk::load_type_indices(root, resolve));
  if (mapped) {
    graph.type_index = type_index_over_mapped(std::move(*mapped));
    return {};
  }
  // The compressed copy is a cache: any fault in it falls through to the rebuild.
  if (const auto path = root / kTypeIndicesSidecar; sidecar_file_exists(path)) {
    if (auto bytes = read_zstd_sidecar(path, codec::magic_head(kTypeIndicesMagic))) {
      // The first test is for a failed decode, the second for a decode that gave no table; both
      // lead to the rebuild.
      if (auto table = load_type_indices_sidecar(bytes->buffer.bytes(), graph.interner);
          table && *table) {
        type_index_from_names(graph, std::map<std::string, std::vector<std::uint32_t>>(
                                         std::make_move_iterator((*table)->begin()),
                                         std::make_move_iterator((*table)->end())));
        return {};
      }
    }
  }
  // Needs the disk backend and the interner in place: without the backend the table would come out
  // empty, and without the interner no type could be named.
  type_index_from_names(graph, rebuild_disk_type_table(graph));
  return {};
}

// Works like the type index but without a rebuild step: an error in the index files fails the
// load, while having no usable source leaves the id index unfilled and still succeeds.
Status<IoError> load_id_index(const std::filesystem::path& root, DirGraph& graph) {
  TARNEL_TRY(auto file, load_id_indices(root, graph.interner));
  if (file) {
    wrap_loaded_id_index(graph.id_indexes, std::move(*file));
    return {};
  }
  // A cache as well: failures leave the index to be built on first use.
  if (const auto path = root / kIdIndicesSidecar; sidecar_file_exists(path)) {
    if (auto bytes = read_zstd_sidecar(path, codec::magic_head(kIdIndicesMagic))) {
      if (auto table = load_id_indices_sidecar(bytes->buffer.bytes(), graph.interner);
          table && *table) {
        id_index_from_loaded(graph.id_indexes, std::move(**table));
      }
    }
  }
  return {};
}

// The shared lock ends with the call, so the answer holds afterwards only while no other thread
// can reach the graph, as is the case during loading.
bool has_type_connectivity(const DirGraph& graph) {
  const std::shared_lock lock(graph.type_connectivity_mutex);
  return graph.type_connectivity.has_value();
}

// Runs only on request and never overwrites connectivity that is already set. A missing,
// unreadable, empty or stale sidecar leaves the field unset without an error.
void load_eager_type_connectivity(const std::filesystem::path& root, DirGraph& graph) {
  if (!env_present("TARNEL_EAGER_TYPE_CONNECTIVITY") || has_type_connectivity(graph)) return;
  auto loaded = load_type_connectivity_sidecar(root, graph.interner);
  if (!loaded || !*loaded) return;
  std::vector<ConnectivityTriple>& triples = **loaded;
  if (triples.empty() || connectivity_sidecar_is_stale(triples, graph)) return;
  const std::unique_lock lock(graph.type_connectivity_mutex);
  graph.type_connectivity = std::move(triples);
}

}  // namespace

// Entries built earlier and stale marks describe the index before the file arrived, so both are
// cleared before the file takes over.
void wrap_loaded_id_index(IdIndexes& indexes, std::shared_ptr<const IdIndexFile> file) {
  {
    const std::unique_lock lock(indexes.lock);
    indexes.built.clear();
  }
  indexes.stale_types.clear();
  indexes.file = std::move(file);
}

IoError disk_metadata_mode_error(std::string_view mode) {
  return IoError::invalid_data(fmt::format(
      "disk graph metadata records storage mode '{}', but this is a disk-graph directory, whose "
      "only valid mode is 'disk'. Refusing to load a graph whose metadata contradicts its own "
      "layout — restore metadata.json from a backup or rebuild the graph.",
      mode));
}

// Replaces the whole type index. Each type gets a single shared, read-only node list, taken over
// from `table` without copying the ids.
void type_index_from_names(DirGraph& graph,
                           std::map<std::string, std::vector<std::uint32_t>> table) {
  TypeIndex index;
  for (auto& [name, nodes] : table) {
    index.live[name].push_back(
        std::make_shared<const std::vector<std::uint32_t>>(std::move(nodes)));
  }
  graph.type_index = std::move(index);
}

// Scans the slots in ascending order, so each type's list comes out sorted and free of repeats. A
// graph whose backend is not a disk graph gives an empty table.
std::map<std::string, std::vector<std::uint32_t>> rebuild_disk_type_table(const DirGraph& graph) {
  std::map<std::string, std::vector<std::uint32_t>> table;
  const DiskGraph* disk = backend_disk_graph(graph.backend);
  if (disk == nullptr) return table;
  // Remembers each type's list, so a name is resolved once per type and not once per node. The
  // stored pointers stay valid because inserting into a `std::map` does not move its existing
  // elements.
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>*> by_key;
  // The cap keeps the cast to 32 bits exact: the highest id visited is 4294967294.
  const std::uint64_t bound = std::min<std::uint64_t>(disk->node_bound(), 0xFFFFFFFFu);
  for (std::uint64_t i = 0; i < bound; ++i) {
    const auto node = static_cast<std::uint32_t>(i);
    const NodeSlot slot = disk_node_slot(*disk, node);
    if (!slot.is_live()) continue;
    auto found = by_key.find(slot.node_type);
    if (found == by_key.end()) {
      auto name = graph.interner.resolve(InternedKey(slot.node_type));
      // A type the interner does not know cannot be named: its nodes stay out of the index.
      std::vector<std::uint32_t>* list = name ? &table[std::string(*name)] : nullptr;
      // A null list is remembered too, so an unknown type costs one lookup however many nodes it
      // has.
      found = by_key.emplace(slot.node_type, list).first;
    }
    if (found->second != nullptr) found->second->push_back(node);
  }
  return table;
}

// Gives each type a new schema holding the keys of its properties and interns their names on the
// way. A name that can't be interned stops the load, and types handled before it keep their new
// schemas.
Status<IoError> build_type_property_schemas(DirGraph& graph) {
  for (const auto& [type_name, properties] : *graph.node_type_metadata) {
    std::vector<std::string_view> names;
    names.reserve(properties.size());
    for (const auto& entry : properties) names.push_back(entry.first);
    // Sorting makes the insertion order into the schema independent of how the metadata table
    // happens to iterate.
    std::sort(names.begin(), names.end());
    auto schema = std::make_shared<TypeSchema>();
    for (const std::string_view name : names) {
      const InternedKey key = InternedKey::of(name);
      if (auto stored = graph.interner.try_intern(key, name); !stored) {
        return std::unexpected(engine_io_error(stored.error()));
      }
      (void)schema->keyset_insert_u64(key);
    }
    // The table is copied if someone else holds it too, so other holders keep seeing the old
    // schemas. After that copy the graph owns its table alone, and later types write to it
    // directly.
    if (graph.type_schemas.use_count() > 1) {
      graph.type_schemas = std::make_shared<NameTable<TypeSchemaHandle>>(*graph.type_schemas);
    }
    (*graph.type_schemas)[type_name] = std::move(schema);
  }
  return {};
}

// Asks the kernel to read the two offset arrays ahead of use. Arrays that are empty, or not mapped
// from a file, are skipped.
void prefetch_hot_regions(const DiskGraph& graph) {
  const long page = ::sysconf(_SC_PAGESIZE);
  // `sysconf` can return -1, in which case 4096 is used.
  const auto page_size = static_cast<std::uintptr_t>(page > 0 ? page : 4096);
  const auto advise = [page_size](const MmapOrVec<std::uint64_t>& array) {
    if (!array.is_file_backed() || !array.is_mapped() || array.empty()) return;
    const auto bytes = array.as_slice();
    const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
    // `madvise` needs a page-aligned start, so the address is rounded down and the length grows by
    // the same amount. With 4096-byte pages, 0x5010 becomes 0x5000 and 16 bytes are added. The
    // mask relies on the page size being a power of two.
    const std::uintptr_t aligned = start & ~(page_size - 1);
    const std::size_t length = bytes.size_bytes() + (start - aligned);
    // Advice only: a refusal changes nothing.
    (void)::madvise(reinterpret_cast<void*>(aligned), length, MADV_WILLNEED);
  };
  advise(graph.arrays.out_offsets);
  advise(graph.arrays.in_offsets);
}

namespace {

Result<std::shared_ptr<DirGraph>, IoError> load_directory(const std::filesystem::path& dir) {
  const auto total = load_phase_start();
  // `root` is where the files are read from and may differ from `dir`; the backend is still told
  // `dir` as its directory.
  TARNEL_TRY(const std::filesystem::path root, choose_graph_root(dir));
  if (!disk_file_exists(root / "disk_graph_meta.json")) {
    return std::unexpected(IoError::invalid_data(
        "Directory does not contain a valid disk graph (missing disk_graph_meta.json)"));
  }
  // The graph is private to this call until it is returned; a failure drops all of it.
  std::shared_ptr<DirGraph> graph(new DirGraph(new_graph()));

  auto phase = load_phase_start();
  TARNEL_TRY_VOID(load_metadata(root, *graph));
  load_phase_finish("metadata_json", phase);

  phase = load_phase_start();
  // Must come before the type and id indexes, which turn stored keys back into names through this
  // interner.
  TARNEL_TRY_VOID(load_disk_interner(root, graph->interner));
  load_phase_finish("interner_load", phase);

  phase = load_phase_start();
  TARNEL_TRY(OpenedDiskGraph opened, open_disk_graph(root));
  load_phase_finish("disk_graph_load", phase);
  if (env_present("TARNEL_PREFETCH")) {
    phase = load_phase_start();
    // Has to run before the next step, which moves `opened` into the graph.
    prefetch_hot_regions(opened.graph);
    load_phase_finish("prefetch_hot_regions", phase);
  }
  install_disk_backend(*graph, std::move(opened), dir);
  // The metadata was applied before the edges were there: a stored all-zero connectivity list
  // passed as fresh then, and would now hide the real counts.
  drop_stale_type_connectivity(*graph);

  phase = load_phase_start();
  TARNEL_TRY_VOID(load_type_index(root, *graph));
  load_phase_finish("type_indices_load", phase);

  TARNEL_TRY_VOID(build_type_property_schemas(*graph));
  TARNEL_TRY_VOID(load_column_segments(root, *graph));

  normalize_index_key_lists(*graph);

  phase = load_phase_start();
  TARNEL_TRY_VOID(load_id_index(root, *graph));
  load_phase_finish("id_indices_load", phase);

  phase = load_phase_start();
  load_eager_type_connectivity(root, *graph);
  load_phase_finish("type_connectivity_load", phase);

  // Both stores are replaced as a whole by what the sidecars hold.
  TARNEL_TRY(DiskDataSidecars data, load_disk_sidecars(root, *graph));
  graph->embedding_stores = std::move(data.embeddings);
  graph->timeseries = std::move(data.timeseries);

  normalize_index_key_lists(*graph);
  // The tables stay pending; each declared index is built when a lookup first needs it, so a
  // directory opens without reading every indexed value and still answers from its indexes.
  graph->indexes.on_use = std::make_shared<IndexesOnUse>();
  fill_connection_type_keys(*graph);
  load_phase_finish("load_disk_dir_total", total);
  return graph;
}

}  // namespace

Result<std::shared_ptr<DirGraph>, IoError> load_disk_graph_dir(const std::filesystem::path& dir) {
  return guard_load([&] { return load_directory(dir); });
}

}  // namespace tarnel::engine
