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

#include "engine/base/codec/compact_reader.h"
#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/indexes/embedding_store.h"
#include "engine/graph/storage/timeseries_store.h"

namespace tarnel::engine {

[[nodiscard]] codec::CompactResult<EmbeddingStores> decode_embeddings_compact(
    codec::CompactReader& reader);
[[nodiscard]] codec::CompactResult<TimeseriesStore> decode_timeseries_compact(
    codec::CompactReader& reader);

// Checks every store (slot count × dimension fits and equals the data length, the node-to-slot
// map has one entry per slot and maps each slot's node back to it) and computes its norms. The
// first failing store ends the check with an InvalidData error.
[[nodiscard]] Status<IoError> check_embedding_cardinality(EmbeddingStores& stores);

}  // namespace tarnel::engine
