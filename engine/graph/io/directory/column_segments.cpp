/*
 * Maps a directory's column file and builds one column store per node type over that single
 * mapping. The metadata records give byte regions and column kinds; `mapped_store_from_meta`
 * copies them into a mapped store, the string columns are validated, and the store goes into the
 * graph's backend under its type's key. The stores share ownership of the mapping, so it lasts as
 * long as any of them. The raw column sidecars are scanned after the segment, whether or not a
 * segment was found.
 */
#include "engine/graph/io/directory/column_segments.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/base/codec/bounded_zstd.h"
#include "engine/base/codec/compact_head.h"
#include "engine/base/codec/payload_frame.h"
#include "engine/graph/io/directory/disk_sidecars.h"
#include "engine/graph/io/directory/raw_column_sidecars.h"
#include "engine/graph/io/directory/sidecar_files.h"
#include "engine/graph/io/file_errors.h"
#include "engine/graph/storage/backend/backend_writes.h"
#include "engine/graph/storage/disk/open_disk_graph.h"

namespace tarnel::engine {
namespace {

ColumnRegion region_of(const records::RegionMeta& r) { return {r.offset, r.len}; }

StringColumnRegions string_regions(const records::RegionMeta& data,
                                   const records::RegionMeta& offsets,
                                   const records::RegionMeta& nulls) {
  return {region_of(data), region_of(offsets), region_of(nulls)};
}

// An index past what a column list can hold reads as a missing column, never as a wrapped one.
std::uint32_t column_index_of(std::uint64_t idx) {
  // 2^32 + 1 becomes 4294967295 here, where a plain cast would give column 1.
  return idx > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(idx);
}

// The file is opened once to learn its size, then mapped by path for that many bytes, so a failure
// to open and a failure to map carry different messages. The result is shared so that every store
// built over it can keep it alive.
Result<std::shared_ptr<const MmapBytes>, IoError> map_segment(const std::filesystem::path& path) {
  const std::string shown = path.string();
  std::uint64_t size = 0;
  {
    auto opened = mmap_detail::open_existing(shown, false);
    if (!opened) return std::unexpected(io_error_with_context("opening", shown, opened.error()));
    size = opened->size;
  }
  auto mapped = MmapBytes::map_file(shown, size);
  if (!mapped) {
    return std::unexpected(io_error_with_context(fmt::format("memory-mapping {} bytes of", size),
                                                 shown, mapped.error()));
  }
  return std::make_shared<const MmapBytes>(std::move(*mapped));
}

// The encoding is a count followed by that many records; the first record that fails to decode
// fails the whole sequence.
codec::CompactResult<std::vector<records::ColumnTypeMeta>> decode_meta_sequence(
    codec::CompactReader& in) {
  TARNEL_TRY(const std::uint64_t count, in.read_count());
  std::vector<records::ColumnTypeMeta> out;
  out.reserve(codec::sequence_reservation(count, in.remaining(), codec::kReserveNodes));
  for (std::uint64_t i = 0; i < count; ++i) {
    TARNEL_TRY(auto meta, records::decode_column_type_meta_compact(in));
    out.push_back(std::move(meta));
  }
  return out;
}

// The binary metadata wins whenever it exists. The JSON file is read only when the binary one is
// absent, so a damaged binary file is an error and not a reason to fall back.
Result<std::vector<records::ColumnTypeMeta>, IoError> read_segment_meta(
    const ColumnSegmentPaths& paths) {
  if (sidecar_file_exists(paths.meta_bin)) {
    auto bytes = read_sidecar_file(paths.meta_bin);
    if (!bytes) {
      return std::unexpected(
          io_error_with_context("reading", paths.meta_bin.string(), bytes.error()));
    }
    TARNEL_TRY(const auto decompressed,
               decode_framed_sidecar(*bytes, codec::framed_payload_head(decode_meta_sequence)));
    return codec::decode_disk_sidecar(decompressed.payload(), decode_meta_sequence);
  }
  auto bytes = read_sidecar_file(paths.meta_json);
  if (!bytes) {
    return std::unexpected(
        io_error_with_context("reading", paths.meta_json.string(), bytes.error()));
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  auto parsed = records::parse_columns_meta_json(text);
  if (!parsed)
    return std::unexpected(column_meta_json_error(paths.meta_json.string(), parsed.error()));
  return std::move(*parsed);
}

// Types are installed one at a time, so stores set before a failing type stay in the graph; a
// caller that gets an error has to discard the graph.
Status<IoError> load_segment(const ColumnSegmentPaths& paths, DirGraph& graph) {
  TARNEL_TRY(const auto file, map_segment(paths.data));
  TARNEL_TRY(const auto metas, read_segment_meta(paths));
  // Only the variable's presence counts: setting it to "0" turns the text checks off as well.
  const bool check_utf8 = std::getenv("TARNEL_SKIP_UTF8_VALIDATION") == nullptr;
  for (const auto& meta : metas) {
    auto mapped = std::make_shared<const MappedColumnStore>(mapped_store_from_meta(meta, file));
    // Validation comes before the store reaches the backend, because `mapped_store_from_meta`
    // takes the recorded regions as they are.
    TARNEL_TRY_VOID(mapped_store_validate_string_columns(*mapped, meta.type_name, check_utf8));
    auto store = std::make_shared<ColumnStore>(column_store_over_mapped(std::move(mapped)));
    TARNEL_TRY_VOID(backend_column_store_set(graph.backend, InternedKey::of(meta.type_name).value(),
                                             std::move(store)));
  }
  return {};
}

}  // namespace

// Names match by exact case, so "Int64" falls through to the string kind like any unknown name.
std::uint8_t column_kind_of(std::string_view type_name) {
  if (type_name == "int64") return 0;
  if (type_name == "float64") return 1;
  if (type_name == "uniqueid") return 2;
  if (type_name == "bool") return 3;
  if (type_name == "date") return 4;
  return kStringColumnKind;
}

// Each file is looked up separately, so the data may come from `seg_000/` while its metadata comes
// from the top level. When neither place has a file, the top-level path is returned, and callers
// must still test that it exists.
ColumnSegmentPaths resolve_column_segment_paths(const std::filesystem::path& dir) {
  const auto pick = [&dir](const char* name) {
    auto first = dir / "seg_000" / name;
    return sidecar_file_exists(first) ? first : dir / name;
  };
  return {pick("columns.bin"), pick("columns_meta.bin.zst"), pick("columns_meta.json")};
}

MappedColumnStore mapped_store_from_meta(const records::ColumnTypeMeta& meta,
                                         std::shared_ptr<const MmapBytes> file) {
  MappedColumnStore store;
  store.file = std::move(file);
  store.row_count = meta.row_count;
  store.id_is_string = meta.id_is_string;
  if (meta.id_is_string) {
    store.string_ids = string_regions(meta.id_str_data, meta.id_str_offsets, meta.id_nulls);
  } else {
    // The id type is not recorded for non-string ids, so it is worked out from the region's size.
    // With 10 rows, 80 bytes means int64 ids (kind 0) and any other length means uniqueid (kind
    // 2). Zero rows are excluded first, since an empty region would otherwise match 8 × 0.
    const bool int64_ids =
        meta.row_count != 0 && meta.id_data.len == std::uint64_t{8} * meta.row_count;
    store.typed_ids = FixedColumnRegions{region_of(meta.id_data), region_of(meta.id_nulls),
                                         static_cast<std::uint8_t>(int64_ids ? 0 : 2)};
  }
  store.title = string_regions(meta.title_data, meta.title_offsets, meta.title_nulls);
  for (const auto& entry : meta.col_map) {
    const bool is_string = column_kind_of(entry.col_type_str) == kStringColumnKind;
    // The index counts within one of the two lists filled below, and the kind says which one, so
    // both lists must keep the stored order. A repeated key keeps its last entry.
    store.column_map.insert_or_assign(
        entry.key_u64,
        ColRef{is_string ? ColRef::Kind::Str : ColRef::Kind::Fixed, column_index_of(entry.idx)});
  }
  store.fixed_columns.reserve(meta.fixed_cols.size());
  for (const auto& col : meta.fixed_cols) {
    store.fixed_columns.push_back(
        {region_of(col.data), region_of(col.nulls), column_kind_of(col.col_type_str)});
  }
  store.string_columns.reserve(meta.str_cols.size());
  for (const auto& col : meta.str_cols) {
    store.string_columns.push_back(string_regions(col.data, col.offsets, col.nulls));
  }
  store.overflow_data = region_of(meta.overflow_data);
  store.overflow_offsets = region_of(meta.overflow_offsets);
  store.has_overflow = meta.has_overflow;
  return store;
}

Status<IoError> load_column_segments(const std::filesystem::path& dir, DirGraph& graph) {
  const auto paths = resolve_column_segment_paths(dir);
  std::optional<std::chrono::steady_clock::time_point> start;
  if (std::getenv("TARNEL_LOAD_TIMING") != nullptr) start = std::chrono::steady_clock::now();

  // Data without metadata, or metadata without data, is passed over without an error, and the
  // directory then relies on the raw sidecars alone.
  if (sidecar_file_exists(paths.data) &&
      (sidecar_file_exists(paths.meta_bin) || sidecar_file_exists(paths.meta_json))) {
    TARNEL_TRY_VOID(load_segment(paths, graph));
  }
  // Has to follow the segment, since it fills in the types the segment left out.
  TARNEL_TRY_VOID(scan_raw_column_sidecars(dir, graph));

  // Reached only on success; a failed load returns earlier and prints no timing.
  if (start) {
    const auto now = std::chrono::steady_clock::now();
    // Nanoseconds are divided by 1e6 to keep the fraction: 2,500,000 ns prints as 2.5.
    const double ms =
        now < *start
            ? 0.0
            : std::chrono::duration_cast<std::chrono::nanoseconds>(now - *start).count() / 1e6;
    const std::string line = fmt::format("[TIMING] stage=column_stores_load dur_ms={:.1f}\n", ms);
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  return {};
}

}  // namespace tarnel::engine
