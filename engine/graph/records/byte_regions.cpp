/*
 * Describes two small records to the JSON decoder and reads one of them from the compact form as
 * well. The json_record overloads are the single description of each record's keys, and the JSON
 * decode functions are thin entries to the generic decoder.
 */
#include "engine/graph/records/byte_regions.h"

namespace tarnel::engine::records {

const json::Record<RegionMeta>& json_record(json::Tag<RegionMeta>) {
  // Built on the first call and shared by later ones; the language makes that first initialisation
  // thread-safe.
  static const auto record =
      json::Record<RegionMeta>("RegionMeta")
          .custom("offset", json::Presence::Required, &RegionMeta::offset, json::decode_usize)
          .custom("len", json::Presence::Required, &RegionMeta::len, json::decode_usize);
  return record;
}

const json::Record<EdgePropertyStoreMeta>& json_record(json::Tag<EdgePropertyStoreMeta>) {
  using E = EdgePropertyStoreMeta;
  static const auto record =
      json::Record<E>("EdgePropertyStoreMeta")
          .custom("offsets_len", json::Presence::Required, &E::offsets_len, json::decode_usize)
          .custom("heap_len", json::Presence::Required, &E::heap_len, json::decode_usize);
  return record;
}

json::DecodeResult<RegionMeta> decode_region_meta(json::Source& in) {
  return json::decode<RegionMeta>(in);
}

json::DecodeResult<EdgePropertyStoreMeta> deserialize_edge_property_store_meta(json::Source& in) {
  return json::decode<EdgePropertyStoreMeta>(in);
}

codec::CompactResult<RegionMeta> decode_region_meta_compact(codec::CompactReader& in) {
  // The compact form carries no field names, so this read order is the format.
  RegionMeta region;
  TARNEL_TRY(region.offset, in.read_u64());
  TARNEL_TRY(region.len, in.read_u64());
  return region;
}

}  // namespace tarnel::engine::records
