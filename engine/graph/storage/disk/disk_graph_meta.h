#pragma once
// The count record of a disk-graph directory ("disk_graph_meta.json") and its segment manifest
// ("seg_manifest.json"), declared as JSON records.
//
// Segment summaries are kept as value trees: the loader that builds segment stores decodes them
// into its own records; the opener only needs to know whether the manifest lists any.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/base/io_error.h"
#include "engine/base/json/record_decoder.h"
#include "engine/base/json/value_tree.h"
#include "engine/base/result.h"

namespace tarnel::engine {

struct EdgePropertyStoreMeta {
  std::uint64_t offsets_len = 0;  // element count of "edge_prop_offsets.bin"
  std::uint64_t heap_len = 0;     // byte length of "edge_prop_heap.bin"
  friend bool operator==(const EdgePropertyStoreMeta&, const EdgePropertyStoreMeta&) = default;
};

struct DiskGraphMeta {
  std::uint8_t serde_codec_version = 0;
  std::uint64_t node_count = 0;
  std::uint64_t node_slots_len = 0;
  std::uint64_t edge_count = 0;
  std::uint32_t next_edge_idx = 0;
  std::uint64_t out_offsets_len = 0;
  std::uint64_t out_edges_len = 0;
  std::uint64_t in_offsets_len = 0;
  std::uint64_t in_edges_len = 0;
  std::uint64_t edge_endpoints_len = 0;
  std::vector<std::uint32_t> free_node_slots;
  std::vector<std::uint32_t> free_edge_slots;
  bool csr_sorted_by_type = false;
  bool has_tombstones = true;
  std::uint8_t edge_properties_format = 0;
  EdgePropertyStoreMeta edge_properties_meta;
  std::uint8_t csr_layout_version = 0;
  std::uint32_t sealed_nodes_bound = 0;
};

struct SegmentManifest {
  std::vector<json::Value> segments;
};

[[nodiscard]] const json::Record<EdgePropertyStoreMeta>& json_record(
    json::Tag<EdgePropertyStoreMeta>);
[[nodiscard]] const json::Record<DiskGraphMeta>& json_record(json::Tag<DiskGraphMeta>);
[[nodiscard]] const json::Record<SegmentManifest>& json_record(json::Tag<SegmentManifest>);

// The count record from its file text; a refusal is an error of kind other with the reader's text.
[[nodiscard]] Result<DiskGraphMeta, IoError> parse_disk_graph_meta(std::string_view text);

}  // namespace tarnel::engine
