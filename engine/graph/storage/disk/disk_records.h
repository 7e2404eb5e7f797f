#pragma once
// Node and edge records of a disk graph, assembled on demand and kept alive by the graph's
// keep-alive arena.
//
// A disk graph stores slots, endpoints, column stores and an edge property store, not records.
// The record of a node or an edge is put together when asked for; the retained forms move it into
// the arena and hand out a reference that stays valid while the caller's read scope is open (open
// one with `KeepAliveArena::begin_read` before keeping such references).

#include <cstdint>
#include <optional>

#include "engine/graph/storage/disk/disk_graph.h"
#include "engine/graph/storage/node_record.h"

namespace tarnel::engine {

// The record of a live node below the node bound; none otherwise. With a column store for the
// node's type: id from the mapped base (else the id column), title from the title column (else the
// mapped base), Null where nothing is found, and columnar properties at the slot's row. Without
// one: Null id and title and an own, empty property map.
[[nodiscard]] std::optional<NodeRecord> decode_node_record(const DiskGraph& g, std::uint32_t node);

// The node's record, retained in the arena; none when the node does not exist.
[[nodiscard]] const NodeRecord* disk_node_weight_retained(const DiskGraph& g, std::uint32_t node);

// The edge's record (connection type and properties), retained in the arena. A deleted edge reads
// connection type 0 and whatever properties the store has for it.
[[nodiscard]] const EdgeRecord& disk_edge_weight(const DiskGraph& g, std::uint32_t edge);

// The edge's record when it is below `next_edge_idx` and not deleted.
[[nodiscard]] const EdgeRecord* disk_edge_weight_if_live(const DiskGraph& g, std::uint32_t edge);

// The value under `key` of a live edge's properties (as in its record), read without building the
// record; none when the edge is not live or has no such property.
[[nodiscard]] std::optional<Value> disk_edge_property_if_live(const DiskGraph& g,
                                                              std::uint32_t edge, InternedKey key);

// The same value borrowed (`edge_property_find_borrowed`); null where the above answers none.
[[nodiscard]] const Value* disk_edge_property_borrowed_if_live(const DiskGraph& g,
                                                               std::uint32_t edge, InternedKey key);

}  // namespace tarnel::engine
