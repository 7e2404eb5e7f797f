#pragma once
// Opens a disk-graph directory as a complete, shared graph on the disk storage backend.
//
// The directory's `CURRENT` file, when present, is checked first and may move the load to one
// generation folder (directory_layout.h). Then, in this order: the metadata record (with the type
// metadata sidecars) is applied, the interned names are read, the adjacency arrays are opened,
// the type index comes from `type_indices.bin`, a decodable `type_indices.bin.zst` or a walk over
// the nodes, the per-type property schemas are built, the column segments are loaded, the id
// index comes from `id_indices.bin` or `id_indices.bin.zst` (else it is built on first use), the
// type connectivity is loaded when asked for, and the data sidecars are read (disk_sidecars.h).
//
// Faults in data fail the load; faults in the fast-load caches (`type_indices.bin.zst`,
// `id_indices.bin.zst`, `type_connectivity.bin.zst`) are dropped silently and their content is
// rebuilt or built on first use. The declared property, composite and range indexes are left
// pending and built one by one on first use (declared_index_builds.h), then kept with the graph;
// no load options apply.
//
// Environment switches, each on by its mere presence: `TARNEL_LOAD_TIMING` (stage lines on
// standard error, load_timing.h), `TARNEL_PREFETCH` (read-ahead advice on the CSR offset arrays),
// `TARNEL_EAGER_TYPE_CONNECTIVITY` (load `type_connectivity.bin.zst`).
//
// Runs on the calling thread and never writes into the directory. Everything built is released
// when the load fails; the decompression cache of the adjacency arrays becomes a working
// directory of the graph and is removed with it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/io_error.h"
#include "engine/base/result.h"

namespace tarnel::engine {

struct DirGraph;
struct DiskGraph;
struct IdIndexes;
class IdIndexFile;

[[nodiscard]] Result<std::shared_ptr<DirGraph>, IoError> load_disk_graph_dir(
    const std::filesystem::path& dir);

// Builds every node type's schema from the graph's node type metadata: the property names sorted
// bytewise, each interned and appended in that order. A collision is InvalidData.
[[nodiscard]] Status<IoError> build_type_property_schemas(DirGraph& graph);

// Installs a table of node type name → ascending node indexes as the graph's type index.
void type_index_from_names(DirGraph& graph,
                           std::map<std::string, std::vector<std::uint32_t>> table);

// The type index from the node slots: live nodes whose type key resolves, in ascending order.
[[nodiscard]] std::map<std::string, std::vector<std::uint32_t>> rebuild_disk_type_table(
    const DirGraph& graph);

// Makes a loaded `id_indices.bin` the read-only base of the graph's id index; built indexes and
// stale marks are dropped, so later changes start from the file.
void wrap_loaded_id_index(IdIndexes& indexes, std::shared_ptr<const IdIndexFile> file);

// Advises the system to read ahead the file-mapped outgoing and incoming CSR offset arrays.
void prefetch_hot_regions(const DiskGraph& graph);

// The refusal of a metadata record that declares a mode other than disk ("memory" or "mapped").
[[nodiscard]] IoError disk_metadata_mode_error(std::string_view mode);

}  // namespace tarnel::engine
