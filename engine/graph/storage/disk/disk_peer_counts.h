#pragma once
// Peer counts of a disk graph: for one connection type, the number of its edges at every node.
//
// The directory may store them (`peer_count_*` arrays, keyed by target); otherwise they are
// counted by one scan of the edge endpoints under a deadline. A graph stored in several segments
// has its per-segment arrays merged once, at open.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/base/deadline.h"
#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/storage/disk/disk_arrays.h"
#include "engine/graph/storage/disk/disk_graph.h"
#include "engine/graph/storage/peer_counts.h"

namespace tarnel::engine {

// The stored counts of type t; none when the stored types do not include it.
[[nodiscard]] std::optional<PeerCounts> disk_peer_count_build(const DiskGraph& g, std::uint64_t t);

// Counts the edges of type t per target (or per source) over every edge index below
// `next_edge_idx`, skipping deleted edges; "Query timed out" when the deadline passes.
[[nodiscard]] Result<PeerCounts, std::string> disk_peer_count_scan(const DiskGraph& g,
                                                                   std::uint64_t t, bool by_source,
                                                                   Deadline deadline);

struct MergedPeerCounts {
  MmapOrVec<std::uint64_t> types;
  MmapOrVec<std::uint64_t> offsets;
  MmapOrVec<std::uint32_t> entries;
};

// Sums the stored peer counts of several segments per (type, node), types and nodes ascending;
// a sum above 0xFFFFFFFF is stored as 0xFFFFFFFF. Ranges a segment's offsets do not describe
// within its arrays are skipped.
[[nodiscard]] Result<MergedPeerCounts, IoError> merge_segment_peer_counts(
    std::span<const DiskArrays* const> segments);

}  // namespace tarnel::engine
