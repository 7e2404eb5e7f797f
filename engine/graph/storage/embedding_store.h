#pragma once
// Stored embedding vectors of one (node type, property), with the vector index built over them.
//
// Slot s holds the vector `data[s × dimension .. (s + 1) × dimension)` of node `slot_nodes[s]`;
// `node_slots` maps each node back to its slot, and `norms[s]` is the Euclidean norm of slot s.
// The neighbour graph `index`, when present, covers the slots below `pending->watermark` (its
// indexed slot count); `pending` also holds the slots below that count that wait to be indexed
// again. Installing an index replaces `index`, `pending` (a fresh lock) and `auto_refresh_limit`
// together.
//
// A graph keeps its stores in `EmbeddingStores`, keyed by (node type name, property name).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/graph/indexes/hnsw_index.h"
#include "engine/graph/indexes/index_pending.h"

namespace tarnel::engine {

struct EmbeddingStore {
  std::uint32_t dimension = 0;
  std::vector<float> data;                                      // slot count × dimension
  std::vector<std::uint32_t> slot_nodes;                        // slot → node index
  std::unordered_map<std::uint32_t, std::uint32_t> node_slots;  // node index → slot
  std::vector<float> norms;                                     // slot → norm

  std::optional<HnswIndex> index;
  std::shared_ptr<IndexPending> pending = std::make_shared<IndexPending>();
  // The most pending slots a search brings into the index by itself.
  std::uint64_t auto_refresh_limit = 0;
};

using EmbeddingStores = std::map<std::pair<std::string, std::string>, EmbeddingStore>;

}  // namespace tarnel::engine
