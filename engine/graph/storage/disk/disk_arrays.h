#pragma once
// The adjacency arrays of a disk graph and their record layouts.
//
// The records are plain little-endian structures, identical in memory and in the array files, so
// the files are mapped and read in place. Every number in them comes from a file: readers take
// no offset, count or index on trust (see `check_disk_arrays` for what is checked at open, and the
// accessors of `DiskGraph` for the bounds checked on every read).

#include <cstdint>
#include <string>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/storage/mapped/mmap_vec.h"

namespace tarnel::engine {

// One node index: its primary type, its row in the type's column store and flags (bit 0: live).
struct NodeSlot {
  std::uint64_t node_type = 0;
  std::uint32_t row = 0;
  std::uint32_t flags = 0;

  [[nodiscard]] bool is_live() const { return (flags & 1u) != 0; }
  friend bool operator==(const NodeSlot&, const NodeSlot&) = default;
};
static_assert(sizeof(NodeSlot) == 16);

// One edge index: its endpoints and connection type. Source 0xFFFFFFFF marks a deleted edge.
struct EdgeEndpoint {
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  std::uint64_t connection_type = 0;

  [[nodiscard]] bool is_deleted() const { return source == 0xFFFFFFFFu; }
  static constexpr EdgeEndpoint deleted() { return {0xFFFFFFFFu, 0xFFFFFFFFu, 0}; }
  friend bool operator==(const EdgeEndpoint&, const EdgeEndpoint&) = default;
};
static_assert(sizeof(EdgeEndpoint) == 16);

// One adjacency entry: the peer (target of an outgoing entry, source of an incoming one) and the
// edge index; edge 0xFFFFFFFF marks a hole.
struct CsrEntry {
  std::uint32_t peer = 0;
  std::uint32_t edge = 0;

  [[nodiscard]] bool is_hole() const { return edge == 0xFFFFFFFFu; }
  friend bool operator==(const CsrEntry&, const CsrEntry&) = default;
};
static_assert(sizeof(CsrEntry) == 8);

// The twelve arrays, as stored.
struct DiskArrays {
  MmapOrVec<NodeSlot> node_slots;
  MmapOrVec<std::uint64_t> out_offsets;
  MmapOrVec<CsrEntry> out_edges;
  MmapOrVec<std::uint64_t> in_offsets;
  MmapOrVec<CsrEntry> in_edges;
  MmapOrVec<EdgeEndpoint> edge_endpoints;
  MmapOrVec<std::uint64_t> conn_type_index_types;
  MmapOrVec<std::uint64_t> conn_type_index_offsets;
  MmapOrVec<std::uint32_t> conn_type_index_sources;
  MmapOrVec<std::uint64_t> peer_count_types;
  MmapOrVec<std::uint64_t> peer_count_offsets;
  MmapOrVec<std::uint32_t> peer_count_entries;
};

// Checks, in time independent of the graph's size, that the arrays fit together: each offsets
// array ends within its entry array; the type-keyed offsets arrays are one longer than their type
// arrays (or both empty) and end within their entries; `next_edge_idx` is within the stored
// endpoints. Interior offsets are checked by every read instead. An invalid-data error names the
// first misfit.
[[nodiscard]] Status<IoError> check_disk_arrays(const DiskArrays& arrays,
                                                std::uint32_t next_edge_idx);

}  // namespace tarnel::engine
