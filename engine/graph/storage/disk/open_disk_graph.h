#pragma once
// Opens a disk-graph directory as a `DiskGraph`.
//
// The count record is parsed and checked first; then the twelve adjacency arrays are opened (mapped
// in place, or decompressed into a private cache directory), the edge property store is mapped,
// the overflow adjacency is decoded, and the segment manifest is read. Every file is read once and
// none is written. With `TARNEL_LOAD_TIMING` present in the environment (any value, also empty),
// each phase that completes prints "[TIMING] stage={} dur_ms={:.1}" to standard error.
//
// The directory's other files (interner, type and id indexes, segment columns, sidecars) are opened
// by the directory loader and the index readers.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/base/codec/bounded_zstd.h"
#include "engine/base/io_error.h"
#include "engine/base/json/messages.h"
#include "engine/base/result.h"
#include "engine/graph/storage/disk/disk_graph.h"
#include "engine/graph/storage/disk/disk_graph_meta.h"
#include "engine/graph/storage/mapped/mmap_vec.h"

namespace tarnel::engine {

// The stored edge property files: entry i spans heap bytes offsets[i] .. offsets[i+1].
class MappedEdgeProperties final : public StoredEdgeProperties {
 public:
  MappedEdgeProperties(MmapOrVec<std::uint64_t> offsets, MmapBytes heap)
      : offsets_(std::move(offsets)), heap_(std::move(heap)) {}

  [[nodiscard]] std::uint64_t offsets_len() const override { return offsets_.size(); }
  // The entry's bytes decoded as a count then (name, value) pairs.
  [[nodiscard]] std::optional<PropertyList> lookup(std::uint32_t edge) const override;
  // Read in the mapped entry: every pair is still decoded, so a damaged entry answers none as
  // `lookup` does, but only the found value is kept.
  [[nodiscard]] std::optional<Value> find(std::uint32_t edge, InternedKey key) const override;
  // The same read, answered from the thread's memory of its last entry without a copy.
  [[nodiscard]] const Value* find_borrowed(std::uint32_t edge, InternedKey key) const override;
  // The byte range of an edge: none past the stored entries, and none for a range that runs
  // backwards or past the heap (damaged offsets never read outside the heap).
  [[nodiscard]] std::optional<std::span<const std::uint8_t>> bytes(std::uint32_t edge) const;
  [[nodiscard]] std::uint8_t format() const { return 2; }

 private:
  // The value under `key` of an entry's bytes; none when the entry lacks it or is damaged.
  [[nodiscard]] static std::optional<Value> decode_entry_value(std::span<const std::uint8_t> entry,
                                                               InternedKey key);

  MmapOrVec<std::uint64_t> offsets_;
  MmapBytes heap_;
};

struct OpenedDiskGraph {
  DiskGraph graph;
  // The manifest's segment summaries as written; none when the manifest is absent or broken.
  std::optional<std::vector<json::Value>> segments;
};

[[nodiscard]] Result<OpenedDiskGraph, IoError> open_disk_graph(const std::filesystem::path& dir);

// The byte range of one edge's entry in the heap (see `MappedEdgeProperties::bytes`).
[[nodiscard]] std::optional<std::span<const std::uint8_t>> edge_property_bytes(
    const MappedEdgeProperties& store, std::uint32_t edge);

// True when (probe_key, probe_id) <= (entry_key, entry_id): keys bytewise unsigned, a proper
// prefix first, then ids unsigned.
[[nodiscard]] bool key_id_pair_at_most(std::string_view probe_key, std::uint32_t probe_id,
                                       std::string_view entry_key, std::uint32_t entry_id);

// "disk graph column metadata '{path}' is not valid JSON: {cause}", kind invalid data.
[[nodiscard]] IoError column_meta_json_error(std::string_view path, json::DecodeError cause);

// Decodes the two overflow maps of "overflow_edges.bin.zst" from the decompressed payload.
struct OverflowAdjacency {
  U32Map<std::vector<CsrEntry>> out;
  U32Map<std::vector<CsrEntry>> in;
};
[[nodiscard]] Result<OverflowAdjacency, IoError> decode_overflow_adjacency(
    std::span<const std::uint8_t> payload);
// The head check of the file's zstd stream (compact_head.h): output past a head in which both
// maps end, or fail, is counted, not kept.
[[nodiscard]] codec::HeadCheck overflow_adjacency_head();

}  // namespace tarnel::engine
