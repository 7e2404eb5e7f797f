#pragma once
// The embeddings and time-series payloads stored with a graph, and the embedding store check.
//
// Both payloads are one value of the compact encoding, with no header of their own (a container
// section holds them bare; a disk sidecar wraps them in the sidecar frame):
//
//   embeddings  = count of stores, then per store:
//                   node type (string), property (string), dimension (u32 varint),
//                   vector data (count, then that many little-endian f32),
//                   slot nodes (count, then u32 varints: the node of each slot, in slot order),
//                   node-to-slot map (count, then (node u32 varint, slot u32 varint) pairs)
//   time series = count of series, then per series:
//                   node index (u32 varint), series key (string),
//                   points (count, then (time as zigzag i64, value as little-endian f64) pairs)
//
// A repeated (node type, property) keeps the last store; a repeated node in the node-to-slot map
// keeps its last slot, so the map may come out smaller than the slot list, which the check then
// refuses. Norms are not stored: the check computes them.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/codec/compact_reader.h"
#include "engine/base/io_error.h"
#include "engine/base/result.h"

namespace tarnel::engine {

// A neighbour graph over an embedding store's slots, as stored with the graph.
struct HnswIndex {
  std::uint64_t m = 0;
  std::uint64_t ef_construction = 0;
  std::uint64_t ef_search = 0;
  std::uint32_t metric = 0;  // 0 cosine, 1 dot_product, 2 euclidean
  std::uint64_t dimension = 0;
  std::uint64_t node_count = 0;
  std::vector<std::uint8_t> levels;                             // top layer of each slot
  std::vector<std::vector<std::vector<std::uint32_t>>> layers;  // slot → layer → neighbour ids
  std::optional<std::uint32_t> entry_point;
  std::uint64_t max_level = 0;
  std::uint64_t level_seed = 0;
  std::uint64_t insertion_count = 0;

  friend bool operator==(const HnswIndex&, const HnswIndex&) = default;
};

struct EmbeddingStore {
  std::uint32_t dimension = 0;
  std::vector<float> data;                // slot count × dimension components
  std::vector<std::uint32_t> slot_nodes;  // slot → node index
  std::unordered_map<std::uint32_t, std::uint32_t> node_slots;  // node index → slot
  std::vector<float> norms;                                     // computed by the check
  // The stored neighbour graph and its bookkeeping, when one was restored.
  std::optional<HnswIndex> index;
  std::uint32_t indexed_slot_count = 0;
  std::uint64_t auto_refresh_limit = 0;
  std::set<std::uint32_t> stale_slots;

  friend bool operator==(const EmbeddingStore&, const EmbeddingStore&) = default;
};

// (node type, property) → store.
using EmbeddingStores = std::map<std::pair<std::string, std::string>, EmbeddingStore>;

struct TimeseriesPoint {
  std::int64_t time = 0;
  double value = 0;
  friend bool operator==(const TimeseriesPoint&, const TimeseriesPoint&) = default;
};

// (node index, series key) → points in stored order.
using TimeseriesStore =
    std::map<std::pair<std::uint32_t, std::string>, std::vector<TimeseriesPoint>>;

[[nodiscard]] codec::CompactResult<EmbeddingStores> decode_embeddings_compact(
    codec::CompactReader& reader);
[[nodiscard]] codec::CompactResult<TimeseriesStore> decode_timeseries_compact(
    codec::CompactReader& reader);

// Checks every store (slot count × dimension fits and equals the data length, the node-to-slot
// map has one entry per slot and maps each slot's node back to it) and computes its norms. The
// first failing store ends the check with an InvalidData error.
[[nodiscard]] Status<IoError> check_embedding_cardinality(EmbeddingStores& stores);

}  // namespace tarnel::engine
