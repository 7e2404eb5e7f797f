#pragma once
// The column segment of a disk-graph directory: one header-less file `columns.bin` holding the
// raw column regions of every node type, described per type by a `ColumnTypeMeta` record in
// `columns_meta.bin.zst` (framed compact sequence) or `columns_meta.json` (JSON array). Each
// described type gets a column store over a mapped base that all the segment's stores share.
//
// The segment is mapped read-only and private: the engine never writes a graph file, so a
// read-only `columns.bin` (or directory) opens like any other.
//
// `load_column_segments` loads the segment, then the raw column sidecars for every type the
// segment did not cover (raw_column_sidecars.h), and installs every store in the graph's backend
// under the FNV-1a 64 key of its type name. With `TARNEL_LOAD_TIMING` present it prints the stage
// "column_stores_load"; with `TARNEL_SKIP_UTF8_VALIDATION` present the string columns' text checks
// are skipped, never their bounds and offset checks.
//
// Runs on the loading thread, which holds the only reference to the graph.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/records/column_metadata.h"
#include "engine/graph/storage/column_store/column_store.h"
#include "engine/graph/storage/column_store/mapped_column_store.h"

namespace tarnel::engine {

// Kind codes of a column type name, by exact comparison: "int64" 0, "float64" 1, "uniqueid" 2,
// "bool" 3, "date" 4, anything else 5 (a string column).
inline constexpr std::uint8_t kStringColumnKind = 5;
[[nodiscard]] std::uint8_t column_kind_of(std::string_view type_name);

// The segment files of `dir`: each the `seg_000/` path when that exists, else the top-level one.
struct ColumnSegmentPaths {
  std::filesystem::path data;       // columns.bin
  std::filesystem::path meta_bin;   // columns_meta.bin.zst
  std::filesystem::path meta_json;  // columns_meta.json
};
[[nodiscard]] ColumnSegmentPaths resolve_column_segment_paths(const std::filesystem::path& dir);

// The mapped store that `meta` describes over `file` (no validation).
[[nodiscard]] MappedColumnStore mapped_store_from_meta(const records::ColumnTypeMeta& meta,
                                                       std::shared_ptr<const MmapBytes> file);

// Loads the segment and the raw column sidecars of `dir` into the graph. Failures: "opening
// '{path}': {system text}" and "memory-mapping {n} bytes of '{path}': {text}" for the data file,
// "reading '{path}': {text}" for the metadata, the zstd and sidecar-frame errors of the binary
// metadata, "disk graph column metadata '{path}' is not valid JSON: {text}", the string column
// validation errors, and the raw column sidecar errors.
[[nodiscard]] Status<IoError> load_column_segments(const std::filesystem::path& dir,
                                                   DirGraph& graph);

}  // namespace tarnel::engine
