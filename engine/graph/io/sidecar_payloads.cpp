/*
 * Turns compact-encoded bytes into embedding and time-series stores, then proves that each
 * embedding store is consistent. The decoders read fields strictly in wire order from a shared
 * reader and stop at the first failure, returning its error instead of a partial store. Decoding
 * accepts stores whose parts disagree, so check_embedding_cardinality has to follow it before
 * slots are used as indexes or norms are read.
 */
#include "engine/graph/io/sidecar_payloads.h"

#include <cmath>
#include <limits>
#include "engine/base/codec/compact_lists.h"

namespace tarnel::engine {
namespace {

using codec::CompactReader;
using codec::CompactResult;

CompactResult<EmbeddingStore> decode_store(CompactReader& reader) {
  EmbeddingStore store;
  TARNEL_TRY(store.dimension, reader.read_u32());
  TARNEL_TRY(const std::uint64_t components, reader.read_count());
  // The count arrives before its elements, so the reservation is also told how many could still
  // follow. An f32 takes four bytes, so 400 remaining bytes hold at most 100 of them.
  store.data.reserve(
      codec::sequence_reservation(components, reader.remaining() / 4, codec::kReserveWords));
  for (std::uint64_t i = 0; i < components; ++i) {
    TARNEL_TRY(const float f, reader.read_f32());
    store.data.push_back(f);
  }
  TARNEL_TRY(store.slot_nodes, codec::read_u32_list(reader));
  TARNEL_TRY(const std::uint64_t pairs, reader.read_count());
  // A pair takes at least two bytes, one for each varint.
  store.node_slots.reserve(
      codec::sequence_reservation(pairs, reader.remaining() / 2, codec::kReserveKeyValuePairs));
  for (std::uint64_t i = 0; i < pairs; ++i) {
    TARNEL_TRY(const std::uint32_t node, reader.read_u32());
    TARNEL_TRY(const std::uint32_t slot, reader.read_u32());
    store.node_slots[node] = slot;
  }
  return store;
}

}  // namespace

CompactResult<EmbeddingStores> decode_embeddings_compact(CompactReader& reader) {
  TARNEL_TRY(const std::uint64_t count, reader.read_count());
  EmbeddingStores stores;
  for (std::uint64_t i = 0; i < count; ++i) {
    TARNEL_TRY(std::string node_type, reader.read_string());
    TARNEL_TRY(std::string property, reader.read_string());
    TARNEL_TRY(EmbeddingStore store, decode_store(reader));
    stores[{std::move(node_type), std::move(property)}] = std::move(store);
  }
  return stores;
}

CompactResult<TimeseriesStore> decode_timeseries_compact(CompactReader& reader) {
  TARNEL_TRY(const std::uint64_t count, reader.read_count());
  TimeseriesStore store;
  for (std::uint64_t i = 0; i < count; ++i) {
    TARNEL_TRY(const std::uint32_t node, reader.read_u32());
    TARNEL_TRY(std::string key, reader.read_string());
    TARNEL_TRY(const std::uint64_t points, reader.read_count());
    std::vector<TimeseriesPoint> series;
    // A point takes at least nine bytes: one for the time varint and eight for the f64 value.
    series.reserve(
        codec::sequence_reservation(points, reader.remaining() / 9, codec::kReserveKeyValuePairs));
    for (std::uint64_t p = 0; p < points; ++p) {
      TARNEL_TRY(const std::int64_t time, reader.read_i64());
      TARNEL_TRY(const double value, reader.read_f64());
      series.push_back({time, value});
    }
    // A repeated (node, key) replaces the earlier series; the points are not merged.
    store[{node, std::move(key)}] = std::move(series);
  }
  return store;
}

Status<IoError> check_embedding_cardinality(EmbeddingStores& stores) {
  for (auto& [key, store] : stores) {
    const std::uint64_t slots = store.slot_nodes.size();
    const std::uint64_t dim = store.dimension;
    // Tested by division so that the product below cannot wrap. A zero dimension skips the
    // division and then requires empty vector data.
    if (dim != 0 && slots > std::numeric_limits<std::size_t>::max() / dim) {
      return std::unexpected(IoError::invalid_data("embedding data cardinality overflows usize"));
    }
    if (store.data.size() != slots * dim) {
      return std::unexpected(
          IoError::invalid_data("embedding data cardinality does not match its slot count"));
    }
    if (store.node_slots.size() != slots) {
      return std::unexpected(
          IoError::invalid_data("embedding node/slot maps have different cardinalities"));
    }
    // Equal sizes alone do not prove a one-to-one mapping. With slot nodes {7, 7} and the map {7:
    // 1, 9: 0} both sizes are 2, but slot 0 names node 7, which maps to 1, so the store is
    // refused.
    for (std::uint32_t slot = 0; slot < slots; ++slot) {
      const auto it = store.node_slots.find(store.slot_nodes[slot]);
      if (it == store.node_slots.end() || it->second != slot) {
        return std::unexpected(
            IoError::invalid_data("embedding node/slot maps are not a bijection"));
      }
    }
    // The length check above keeps every index in this loop within the data. Squares are summed in
    // double and narrowed once at the end; a vector {3, 4} gets the norm 5.
    store.norms.assign(static_cast<std::size_t>(slots), 0.0f);
    for (std::size_t slot = 0; slot < slots; ++slot) {
      double sum = 0;
      for (std::size_t d = 0; d < dim; ++d) {
        const double v = store.data[slot * dim + d];
        sum += v * v;
      }
      store.norms[slot] = static_cast<float>(std::sqrt(sum));
    }
  }
  return {};
}

}  // namespace tarnel::engine
