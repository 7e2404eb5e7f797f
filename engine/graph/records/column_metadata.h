#pragma once
// The metadata records of a disk graph's segments: per node type, where its columns lie in the
// segment's column data file (`ColumnTypeMeta`, a JSON array of them in `columns_meta.json`), and
// per segment, what it holds (`SegmentSummary`, the `segments` of `seg_manifest.json`).
//
// Every field of these records is required, in the object and in the array form. Field orders
// (the array form):
//   ColumnTypeMeta  type_name, row_count, id_is_string, id_data, id_str_data, id_str_offsets,
//                   id_nulls, title_data, title_offsets, title_nulls, col_map, fixed_cols,
//                   str_cols, overflow_data, overflow_offsets, has_overflow
//   ColMapEntry     col_type_str, key_u64, idx
//   FixedColMeta    col_type_str, data, nulls
//   StrColMeta      data, offsets, nulls
//   SegmentSummary  segment_id, node_start, node_end, edge_start, edge_end, node_type_counts,
//                   conn_types
// Regions are `RegionMeta` records. The column type of a `ColMapEntry` or `FixedColMeta` is written
// "col_type_str" or, by other writers, "col_type"; the object form accepts either key (the two
// together are one field given twice: "duplicate field `col_type_str`"). Such an object is read
// whole before it is decoded, so its refusals point at its end.
// `node_type_counts` maps a type key written as a decimal number in quotes to a u32 count;
// `conn_types` is an array of u64 keys.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/record_decoder.h"
#include "engine/graph/records/byte_regions.h"
#include "engine/graph/records/keyed_maps.h"

namespace tarnel::engine::records {

struct ColMapEntry {
  std::string col_type_str;
  std::uint64_t key_u64 = 0;  // the property's InternedKey
  std::uint64_t idx = 0;      // into fixed_cols or str_cols, by the column type

  friend bool operator==(const ColMapEntry&, const ColMapEntry&) = default;
};

struct FixedColMeta {
  std::string col_type_str;
  RegionMeta data;
  RegionMeta nulls;

  friend bool operator==(const FixedColMeta&, const FixedColMeta&) = default;
};

struct StrColMeta {
  RegionMeta data;
  RegionMeta offsets;
  RegionMeta nulls;

  friend bool operator==(const StrColMeta&, const StrColMeta&) = default;
};

struct ColumnTypeMeta {
  std::string type_name;
  std::uint32_t row_count = 0;
  bool id_is_string = false;
  RegionMeta id_data;
  RegionMeta id_str_data;
  RegionMeta id_str_offsets;
  RegionMeta id_nulls;
  RegionMeta title_data;
  RegionMeta title_offsets;
  RegionMeta title_nulls;
  std::vector<ColMapEntry> col_map;
  std::vector<FixedColMeta> fixed_cols;
  std::vector<StrColMeta> str_cols;
  RegionMeta overflow_data;
  RegionMeta overflow_offsets;
  bool has_overflow = false;

  friend bool operator==(const ColumnTypeMeta&, const ColumnTypeMeta&) = default;
};

struct SegmentSummary {
  std::uint32_t segment_id = 0;
  std::uint32_t node_start = 0;
  std::uint32_t node_end = 0;
  std::uint64_t edge_start = 0;
  std::uint64_t edge_end = 0;
  NodeTypeCounts node_type_counts;
  U64Set conn_types;

  friend bool operator==(const SegmentSummary&, const SegmentSummary&) = default;
};

const json::Record<ColMapEntry>& json_record(json::Tag<ColMapEntry>);
const json::Record<FixedColMeta>& json_record(json::Tag<FixedColMeta>);
const json::Record<StrColMeta>& json_record(json::Tag<StrColMeta>);
const json::Record<ColumnTypeMeta>& json_record(json::Tag<ColumnTypeMeta>);
const json::Record<SegmentSummary>& json_record(json::Tag<SegmentSummary>);

// The whole text of `columns_meta.json`: a JSON array of records.
[[nodiscard]] json::DecodeResult<std::vector<ColumnTypeMeta>> parse_columns_meta_json(
    std::string_view text);
// The `segments` list of a segment manifest.
[[nodiscard]] json::DecodeResult<std::vector<SegmentSummary>> parse_segment_summaries_json(
    json::Source& in);

// The compact form of one record, fields in the order above, regions as two u64 varints.
[[nodiscard]] codec::CompactResult<ColumnTypeMeta> decode_column_type_meta_compact(
    codec::CompactReader& in);

}  // namespace tarnel::engine::records

namespace tarnel::engine::json {
// Both spellings of the column type key are accepted in the object form.
template <>
struct Decode<records::ColMapEntry> {
  static DecodeResult<records::ColMapEntry> decode(Source& s);
};
template <>
struct Decode<records::FixedColMeta> {
  static DecodeResult<records::FixedColMeta> decode(Source& s);
};
}  // namespace tarnel::engine::json
