#pragma once
// Two small records of two unsigned 64-bit integers: `RegionMeta`, one byte region of a segment's
// column data file, and `EdgePropertyStoreMeta`, the sizes of a disk graph's edge property files.
// Values are stored as read; nothing is checked against any file here.
//
// JSON: an object with both keys ("offset"/"len", "offsets_len"/"heap_len"; both required, other
// keys skipped) or an array of the two integers in that order. Refusals of the integers name the
// platform's unsigned size type ("usize"). Compact form of `RegionMeta`: offset then len, each a
// u64 varint.

#include <cstdint>

#include "engine/base/codec/compact_reader.h"
#include "engine/base/json/record_decoder.h"

namespace tarnel::engine::records {

struct RegionMeta {
  std::uint64_t offset = 0;
  std::uint64_t len = 0;

  friend bool operator==(const RegionMeta&, const RegionMeta&) = default;
};

struct EdgePropertyStoreMeta {
  std::uint64_t offsets_len = 0;
  std::uint64_t heap_len = 0;

  friend bool operator==(const EdgePropertyStoreMeta&, const EdgePropertyStoreMeta&) = default;
};

const json::Record<RegionMeta>& json_record(json::Tag<RegionMeta>);
const json::Record<EdgePropertyStoreMeta>& json_record(json::Tag<EdgePropertyStoreMeta>);

[[nodiscard]] json::DecodeResult<RegionMeta> decode_region_meta(json::Source& in);
[[nodiscard]] json::DecodeResult<EdgePropertyStoreMeta> deserialize_edge_property_store_meta(
    json::Source& in);
[[nodiscard]] codec::CompactResult<RegionMeta> decode_region_meta_compact(codec::CompactReader& in);

}  // namespace tarnel::engine::records
