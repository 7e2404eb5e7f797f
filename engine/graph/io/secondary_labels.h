#pragma once
// The secondary-labels payload: for each extra node-type name, the nodes that carry it.
//
// Layout (all integers u32 little-endian): the magic "TRNSLBL1", the format version 1, a label
// count L, then L records of (name length N, N bytes of UTF-8 name, node count M, M node indexes).
// The same payload is the "secondary_labels" section of a container and the
// `secondary_labels.bin.zst` sidecar of a disk-graph directory; callers decompress it first and
// decide what an unrecognised payload means.

#include <cstdint>
#include <span>

#include "engine/base/codec/bounded_zstd.h"
#include "engine/base/io_error.h"
#include "engine/base/result.h"

namespace tarnel::engine {

struct DirGraph;

enum class SecondaryLabelsPayload { Recognised, NotRecognised };

// Checks and installs the labels into `graph`: names are registered in its interner, node indexes
// the backend does not hold are dropped, each list is sorted and deduplicated, and labels left
// empty are removed. When at least one label remains the graph's map is replaced and its flag set;
// otherwise the graph keeps what it had. A payload shorter than 16 bytes, or with another magic or
// version, is not recognised and changes nothing. Every failure is of kind InvalidData; names
// registered before a failure stay registered.
// The decompressor's head check for the payload: another magic or version is kept no further
// (it is not recognised whatever follows); otherwise keeping output stops once the last record has
// come out, as anything after it is never read. The rest is decoded and counted only.
[[nodiscard]] codec::HeadVerdict secondary_labels_head(std::span<const std::uint8_t> head);

[[nodiscard]] Result<SecondaryLabelsPayload, IoError> decode_secondary_labels(
    std::span<const std::uint8_t> payload, DirGraph& graph);

}  // namespace tarnel::engine
