#pragma once
// Raw column sidecars of a disk-graph directory: `columns/<T>/columns.zst`, one zstd file per node
// type T holding "TRNCOLv2", a u32 little-endian row count and a packed column store blob
// (packed_codec.h).
//
// The files are decoded in parallel, one job per type, on a work-stealing pool of their own (a
// oneTBB arena separate from the query pool, so a load never competes with running queries for
// it). Results come back in job order whatever the thread timing, and the graph is changed only
// afterwards, on the loading thread: stores are installed in job order and the first failed job's
// error ends the load, leaving the stores installed before it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/interner.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/column_store/column_store.h"
#include "engine/graph/storage/type_schema.h"

namespace tarnel::engine {

struct RawColumnJob {
  std::string type_name;
  std::filesystem::path file;
  // The type's property key order (shared with the graph; decoding copies before adding keys).
  TypeSchemaHandle schema;
  // Property name → type name, from the node type metadata.
  std::unordered_map<std::string, std::string> property_types;
  // The most rows the type can have: a store holds at most one row per node slot of the graph.
  std::uint64_t max_rows = UINT32_MAX;
};

// Decodes one sidecar file: the read error, the zstd error, the old-encoding refusal naming
// "TRNCOLv1/raw column sidecar" (fewer than 12 bytes or another magic), "raw column sidecar '{}'
// declares {} rows but the graph has {} node slots" (checked before anything is allocated for the
// rows), or the packed store's errors.
[[nodiscard]] Result<ColumnStore, IoError> load_raw_column_sidecar(const RawColumnJob& job,
                                                                   const StringInterner& interner);

// Runs every job on the pool; one result per job, in job order.
[[nodiscard]] std::vector<Result<ColumnStore, IoError>> load_raw_column_sidecars(
    const std::vector<RawColumnJob>& jobs, const StringInterner& interner);

// Makes a job for every directory under `dir`/columns (listing order) that holds a columns.zst and
// whose type has no store yet, runs them, and installs the results in job order. No `columns`
// directory: nothing to do. Listing errors are returned unchanged.
[[nodiscard]] Status<IoError> scan_raw_column_sidecars(const std::filesystem::path& dir,
                                                       DirGraph& graph);

}  // namespace tarnel::engine
