#pragma once
// The record decoders of the topology section (topology_section.h), shared by its decode on the
// calling thread and its decode side by side.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/base/codec/compact_reader.h"
#include "engine/graph/io/container/topology_section.h"
#include "engine/graph/storage/backend/memory_graph.h"

namespace tarnel::engine {

// What follows the nodes: the live flag of every node slot (vacant positions checked) and the
// edge slot count, the direction checked in between.
struct TopologySlotCounts {
  std::vector<bool> node_live;
  std::uint64_t edge_slots = 0;
};
[[nodiscard]] codec::CompactResult<TopologySlotCounts> decode_topology_slot_counts(
    codec::CompactReader& reader, std::uint64_t node_count);

// Decodes `count` nodes into the live slots of `nodes` from slot `slot` on.
[[nodiscard]] codec::CompactResult<void> decode_topology_nodes(
    codec::CompactReader& reader, std::uint64_t count, std::span<const InternedKey> column_types,
    const std::vector<bool>& node_live, std::size_t slot, std::vector<NodeRecord>& nodes);

// Decodes edge slots [first, first + count) into the slot arrays (sized for them).
[[nodiscard]] codec::CompactResult<void> decode_topology_edges(codec::CompactReader& reader,
                                                               std::size_t first, std::size_t count,
                                                               const std::vector<bool>& node_live,
                                                               StableGraph::Slots& slots);

}  // namespace tarnel::engine
