/*
 * Turns the stored payload into neighbour graphs and attaches them to embedding stores that are
 * already in place. The loader decodes the whole entry sequence, finds each entry's store by node
 * type and property, checks the entry against that store, and only then writes to the store. The
 * head check is given the same magic, version and entry decoder as the full decode, so both follow
 * one definition of the format. The stores have to be filled first, because an entry without a
 * matching store is skipped.
 */
#include "engine/graph/io/container/vector_index_section.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "engine/base/codec/compact_lists.h"
#include "engine/base/result.h"
#include "engine/graph/indexes/embedding_store_vectors.h"
#include "engine/graph/io/container/index_section_frame.h"

namespace tarnel::engine {
namespace {

using codec::CompactReader;
using codec::CompactResult;

constexpr std::string_view kVectorIndexSectionMagic = "TRNVIDX1";
constexpr std::uint32_t kVectorIndexSectionVersion = 3;

}  // namespace

// The order of the reads is the stored format, so a field can't be moved or added without a new
// version. Only what decoding itself needs is checked here; how the fields agree with each other
// and with a store is left to `vector_index_entry_fits`.
CompactResult<VectorIndexEntry> decode_vector_index_entry(CompactReader& reader) {
  VectorIndexEntry entry;
  HnswIndex& index = entry.index;
  TARNEL_TRY(entry.node_type, reader.read_string());
  TARNEL_TRY(entry.property, reader.read_string());
  TARNEL_TRY(index.m, reader.read_u64());
  TARNEL_TRY(index.ef_construction, reader.read_u64());
  TARNEL_TRY(index.ef_search, reader.read_u64());
  TARNEL_TRY(const std::uint32_t metric, reader.read_u32());
  // Checked before the cast to one byte: a stored 256 would otherwise narrow to 0 and pass as a
  // valid metric.
  if (metric > 2) return codec::compact_error(codec::CompactDecodeErrorKind::Custom);
  index.metric = static_cast<std::uint8_t>(metric);
  TARNEL_TRY(index.dimension, reader.read_u64());
  TARNEL_TRY(index.node_count, reader.read_u64());
  TARNEL_TRY(const std::uint64_t level_count, reader.read_count());
  TARNEL_TRY(const auto levels, reader.read_bytes(level_count));
  index.levels.assign(levels.begin(), levels.end());
  TARNEL_TRY(const std::uint64_t slots, reader.read_count());
  // The slot count comes from the payload, so the reservation also takes the bytes that remain
  // into account. The loop still reads exactly `slots` items or fails.
  entry.lists.reserve(codec::sequence_reservation(slots, reader.remaining(), codec::kReserveWords));
  for (std::uint64_t s = 0; s < slots; ++s) {
    TARNEL_TRY(const std::uint64_t layer_count, reader.read_count());
    std::vector<std::vector<std::uint32_t>> layers;
    layers.reserve(codec::sequence_reservation(layer_count, reader.remaining(), 256));
    for (std::uint64_t l = 0; l < layer_count; ++l) {
      TARNEL_TRY(auto ids, codec::read_u32_list(reader));
      layers.push_back(std::move(ids));
    }
    entry.lists.push_back(std::move(layers));
  }
  TARNEL_TRY(const bool has_entry, reader.read_option_tag());
  if (has_entry) {
    TARNEL_TRY(index.entry_point, reader.read_u32());
  }
  TARNEL_TRY(index.max_level, reader.read_u64());
  TARNEL_TRY(index.level_seed, reader.read_u64());
  TARNEL_TRY(index.insertion_count, reader.read_u64());
  TARNEL_TRY(entry.indexed_slot_count, reader.read_u32());
  TARNEL_TRY(entry.auto_refresh_limit, reader.read_u64());
  TARNEL_TRY(entry.stale_slots, codec::read_u32_list(reader));
  return entry;
}

bool vector_index_entry_fits(const VectorIndexEntry& entry, const EmbeddingStore& store) {
  const HnswIndex& index = entry.index;
  if (store.dimension == 0 || store.dimension != index.dimension) return false;
  if (index.m < 2 || index.ef_construction < 1 || index.ef_search < 1) return false;
  const std::uint64_t n = index.node_count;
  // Neighbour ids and the indexed slot count are 32-bit, so the node count must stay in their
  // range.
  if (n >= (std::uint64_t{1} << 32)) return false;
  // Dividing first keeps `n * index.dimension` from wrapping: 2^31 nodes of dimension 2^33 would
  // multiply to 0 and pass the size check below.
  if (index.dimension != 0 && n > std::numeric_limits<std::uint64_t>::max() / index.dimension) {
    return false;
  }
  // The store may hold more slots than the index covers: 80 indexed slots over a store of 100
  // pass, the reverse does not.
  if (store.data.size() < n * index.dimension || store.slot_nodes.size() < n) return false;
  if (index.levels.size() != n || entry.lists.size() != n) return false;
  if (n == 0) {
    if (index.entry_point || index.max_level != 0 || index.insertion_count != 0) return false;
  } else {
    if (index.insertion_count != n || !index.entry_point || *index.entry_point >= n) return false;
    std::uint64_t top = 0;
    std::unordered_set<std::uint32_t> seen;
    for (std::size_t i = 0; i < n; ++i) {
      const auto& layers = entry.lists[i];
      // A node has one list for each layer from 0 up to its level, so level 2 needs exactly three
      // lists.
      if (layers.size() != std::uint64_t{index.levels[i]} + 1) return false;
      top = std::max<std::uint64_t>(top, index.levels[i]);
      for (std::size_t l = 0; l < layers.size(); ++l) {
        const auto& ids = layers[l];
        if (ids.size() > hnsw_layer_bound(index.m, l)) return false;
        seen.clear();
        for (std::uint32_t id : ids) {
          if (id >= n || id == i || !seen.insert(id).second) return false;
          // A neighbour on layer l must itself reach layer l, or following the link would lead to
          // a node with no list there. The range test on the line above makes this lookup valid.
          if (index.levels[id] < l) return false;
        }
      }
    }
    // The entry point must sit on the highest level any node has, and the recorded maximum must
    // equal that level.
    if (top != index.max_level || index.levels[*index.entry_point] != index.max_level) {
      return false;
    }
  }
  if (entry.indexed_slot_count != n) return false;
  return std::all_of(entry.stale_slots.begin(), entry.stale_slots.end(),
                     [&](std::uint32_t s) { return s < entry.indexed_slot_count; });
}

codec::HeadVerdict vector_index_section_head(std::span<const std::uint8_t> head) {
  return index_section_head(head, kVectorIndexSectionMagic, kVectorIndexSectionVersion,
                            decode_vector_index_entry);
}

std::size_t load_vector_index_section(std::span<const std::uint8_t> payload,
                                      EmbeddingStores& stores) {
  auto entries = decode_index_section_entries<VectorIndexEntry>(
      payload, kVectorIndexSectionMagic, kVectorIndexSectionVersion, decode_vector_index_entry);
  if (!entries) return 0;
  std::size_t installed = 0;
  for (auto& entry : *entries) {
    auto it = stores.find({entry.node_type, entry.property});
    if (it == stores.end() || !vector_index_entry_fits(entry, it->second)) continue;
    // Built while `entry.index` still holds its levels; the move into the store comes after, so a
    // refused layout leaves the store as it was.
    auto layers = hnsw_layers_from_lists(entry.index.m, entry.index.levels, entry.lists);
    if (!layers) continue;
    EmbeddingStore& store = it->second;
    store.index = std::move(entry.index);
    store.index->layers = std::move(*layers);
    // The index's rows take the store's vectors, which then live there alone; where they cannot
    // (the index covers fewer slots than the store), the rows carry a copy of them.
    if (!embedding_store_share_vectors(store)) {
      hnsw_carry_vectors(*store.index, store.data, store.norms);
    }
    // The set sorts the stale slots and drops repeats: 7, 3, 7 becomes 3, 7.
    store.pending = make_index_pending(
        std::set<std::uint32_t>(entry.stale_slots.begin(), entry.stale_slots.end()),
        entry.indexed_slot_count);
    store.auto_refresh_limit.store(entry.auto_refresh_limit);
    ++installed;
  }
  return installed;
}

}  // namespace tarnel::engine
