#include "engine/graph/storage/disk/disk_graph_meta.h"


namespace tarnel::engine {

const json::Record<EdgePropertyStoreMeta>& json_record(json::Tag<EdgePropertyStoreMeta>) {
  static const auto record = json::Record<EdgePropertyStoreMeta>("EdgePropertyStoreMeta")
                                 .required("offsets_len", &EdgePropertyStoreMeta::offsets_len)
                                 .required("heap_len", &EdgePropertyStoreMeta::heap_len);
  return record;
}

const json::Record<DiskGraphMeta>& json_record(json::Tag<DiskGraphMeta>) {
  using M = DiskGraphMeta;
  // In the array form the first twelve values must be present (the last required field is the
  // twelfth); the trailing defaulted ones may be left off.
  static const auto record = json::Record<M>("DiskGraphMeta")
                                 .defaulted("serde_codec_version", &M::serde_codec_version)
                                 .required("node_count", &M::node_count)
                                 .required("node_slots_len", &M::node_slots_len)
                                 .required("edge_count", &M::edge_count)
                                 .required("next_edge_idx", &M::next_edge_idx)
                                 .required("out_offsets_len", &M::out_offsets_len)
                                 .required("out_edges_len", &M::out_edges_len)
                                 .required("in_offsets_len", &M::in_offsets_len)
                                 .required("in_edges_len", &M::in_edges_len)
                                 .required("edge_endpoints_len", &M::edge_endpoints_len)
                                 .required("free_node_slots", &M::free_node_slots)
                                 .required("free_edge_slots", &M::free_edge_slots)
                                 .defaulted("csr_sorted_by_type", &M::csr_sorted_by_type)
                                 .defaulted("has_tombstones", &M::has_tombstones)
                                 .defaulted("edge_properties_format", &M::edge_properties_format)
                                 .defaulted("edge_properties_meta", &M::edge_properties_meta)
                                 .defaulted("csr_layout_version", &M::csr_layout_version)
                                 .defaulted("sealed_nodes_bound", &M::sealed_nodes_bound);
  return record;
}

const json::Record<SegmentManifest>& json_record(json::Tag<SegmentManifest>) {
  static const auto record = json::Record<SegmentManifest>("SegmentManifest")
                                 .required("segments", &SegmentManifest::segments);
  return record;
}

Result<DiskGraphMeta, IoError> parse_disk_graph_meta(std::string_view text) {
  auto meta = json::decode_text<DiskGraphMeta>(text);
  if (!meta) return std::unexpected(IoError::other(meta.error().text()));
  return std::move(*meta);
}

}  // namespace tarnel::engine
