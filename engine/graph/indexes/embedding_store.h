#pragma once
// Stored embedding vectors of one (node type, property), with the vector index built over them.
//
// Slot s holds the vector `data[s × dimension .. (s + 1) × dimension)` of node `slot_nodes[s]`;
// `node_slots` maps each node back to its slot, and `norms[s]` is the Euclidean norm of slot s.
// The neighbour graph `index`, when present, covers the slots below `pending->watermark` (its
// indexed slot count); `pending` also holds the slots below that count that wait to be indexed
// again. Installing an index replaces `index`, `pending` (a fresh lock) and `auto_refresh_limit`
// together. The index's layer 0 carries the indexed slots' vectors and norms (hnsw_index.h). An
// index installed over every slot of a loaded store holds the one copy of them: `data` is then
// empty and `row_vectors` reads the rows (embedding_store_vectors.h). Otherwise the rows carry a
// copy, which the sync refreshes for every pending slot before it relinks any: a slot whose vector
// changes must be pending until then.
//
// `lock` guards `index` and its catching up: searches hold it shared, bringing pending slots into
// the index holds it exclusively. It is shared by pointer so that a store can still be moved while
// a graph is loaded; a store is never copied once queries can see it.
//
// `population_memo` remembers whether the node population a retrieval last met equals
// `slot_nodes`, so that a search need not walk the population again; whoever changes `slot_nodes`
// of a store that queries can see calls its `forget()`.
//
// A graph keeps its stores in `EmbeddingStores`, keyed by (node type name, property name).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/graph/indexes/hnsw_index.h"
#include "engine/graph/indexes/index_pending.h"
#include "engine/graph/indexes/population_memo.h"

namespace tarnel::engine {

// A count read without a lock (by staleness tests) that still lets its holder be moved: a move
// carries the value over.
struct RelaxedCount {
  std::atomic<std::uint64_t> value{0};

  RelaxedCount() = default;
  RelaxedCount(RelaxedCount&& other) noexcept : value(other.load()) {}
  RelaxedCount& operator=(RelaxedCount&& other) noexcept {
    store(other.load());
    return *this;
  }
  [[nodiscard]] std::uint64_t load() const { return value.load(std::memory_order_relaxed); }
  void store(std::uint64_t v) { value.store(v, std::memory_order_relaxed); }
};

struct EmbeddingStore {
  std::uint32_t dimension = 0;
  std::vector<float> data;                                      // slot count × dimension
  std::vector<std::uint32_t> slot_nodes;                        // slot → node index
  std::unordered_map<std::uint32_t, std::uint32_t> node_slots;  // node index → slot
  std::vector<float> norms;                                     // slot → norm
  // The metric the vectors were made for; none means cosine.
  std::optional<std::string> metric_name;

  // Set once, when the store hands its vectors to the index: slot s's vector is then the
  // `dimension` floats from `row_vectors + s × row_stride` (of `row_slots` slots), rows that never
  // move while the store lives, and `data` is empty.
  const float* row_vectors = nullptr;
  std::uint64_t row_stride = 0;
  std::uint64_t row_slots = 0;
  // The rows of an index dropped while they held the vectors, kept for the readers of them.
  std::optional<HnswLayerLinks> retired_rows;

  std::optional<HnswIndex> index;
  std::shared_ptr<IndexPending> pending = std::make_shared<IndexPending>();
  // The most pending slots a search brings into the index by itself.
  RelaxedCount auto_refresh_limit;
  std::shared_ptr<std::shared_mutex> lock = std::make_shared<std::shared_mutex>();
  std::shared_ptr<PopulationMemo> population_memo = std::make_shared<PopulationMemo>();
};

using EmbeddingStores = std::map<std::pair<std::string, std::string>, EmbeddingStore>;

}  // namespace tarnel::engine
