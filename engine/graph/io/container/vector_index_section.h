#pragma once
// The "vector_index" section of a container: stored neighbour graphs over the embedding stores.
//
// Payload: the magic "TRNVIDX1", the version 3 (u32 little-endian), then the compact encoding of
// a sequence of entries (node type, property, M, ef_construction, ef_search, metric, dimension,
// node count N, levels, layers, entry point, max level, level seed, insertion count, indexed slot
// count, auto_refresh_limit, stale slots). An index is a rebuildable cache: a wrong header, an
// oversize or undecodable payload leaves the whole section out; an entry that fails a check is
// dropped alone. Nothing is reported.

#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "engine/base/codec/bounded_zstd.h"
#include "engine/base/codec/compact_reader.h"
#include "engine/graph/indexes/embedding_store.h"

namespace tarnel::engine {

// One decoded entry. The lists stay in their stored form, slot by slot, until the entry is
// installed; `index.layers` is empty until then.
struct VectorIndexEntry {
  std::string node_type;
  std::string property;
  HnswIndex index;
  HnswNestedLists lists;
  std::uint32_t indexed_slot_count = 0;
  std::uint64_t auto_refresh_limit = 0;
  std::vector<std::uint32_t> stale_slots;
};

[[nodiscard]] codec::CompactResult<VectorIndexEntry> decode_vector_index_entry(
    codec::CompactReader& reader);

// Whether the entry is a well-formed graph over `store`. The layer-0 bound 2 × M saturates
// instead of wrapping, so a huge M cannot turn into a small bound.
[[nodiscard]] bool vector_index_entry_fits(const VectorIndexEntry& entry,
                                           const EmbeddingStore& store);

// Installs every entry that fits its store: the index with its lists laid out by layer, a fresh
// pending state holding its stale slots with the indexed slot count as watermark, and its refresh
// limit. Returns how many were installed.
std::size_t load_vector_index_section(std::span<const std::uint8_t> payload,
                                      EmbeddingStores& stores);

// The decompressor's head check for this section (index_section_frame.h).
[[nodiscard]] codec::HeadVerdict vector_index_section_head(std::span<const std::uint8_t> head);

}  // namespace tarnel::engine
