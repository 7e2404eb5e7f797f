#pragma once
// Changes to a disk graph's nodes and edges.
//
// A disk graph never rewrites its mapped arrays, column segments or edge property files. To change
// a node's title or properties, or an edge's properties, the writer materialises the element's
// record into a table of dirty records owned by the graph and edits it in place; the next flush
// (disk_flush.h) writes every dirty record back: edge properties into the edge property store's
// overrides, node titles and properties into fresh copies of the per-type column stores, which
// replace the old ones (other holders of an old store keep it). Until then reads through the
// other accessors see the old values. New nodes and edges are appended by disk_inserts.h.
//
// A dirty node record always carries an own property map holding just the changed properties; its
// id is never written back.
//
// Errors: a growth failure (allocation) is returned as an error value and leaves the graph as it
// was.
//
// Thread safety: every operation needs exclusive access to the graph (the graph object's writer).

#include <cstdint>
#include <span>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"
#include "engine/graph/storage/disk/disk_graph.h"

namespace tarnel::engine {

// The dirty record of an edge below `next_edge_idx` that is not deleted, made on first use from
// the edge's connection type and stored properties (the same record until the next flush);
// nullptr when the edge does not exist.
[[nodiscard]] Result<EdgeRecord*, IoError> disk_materialize_edge(DiskGraph& g, std::uint32_t edge);

// The dirty record of a live node below the node bound; nullptr when the node does not exist. A
// new record takes the node's id and title as `decode_node_record` reads them, its type, and an
// empty own property map; while one with an own map is in the table it is returned as it is.
[[nodiscard]] Result<NodeRecord*, IoError> disk_materialize_node(DiskGraph& g, std::uint32_t node);

// Puts key → value into the node's dirty record (replacing an earlier value); the value is dropped
// when the node does not exist. Visible to readers after the next flush.
[[nodiscard]] Status<IoError> disk_set_node_property(DiskGraph& g, std::uint32_t node,
                                                     InternedKey key, Value value);

// Records nodes whose stored values are about to change in the stored property-index change
// tracker (which drops both snapshot caches), so stored indexes stop being served for them.
// Writers call it before they write: a failure then leaves the graph unchanged.
[[nodiscard]] Status<IoError> disk_note_node_changes(DiskGraph& g,
                                                     std::span<const std::uint32_t> nodes);

// The error of a failed allocation while changing a graph.
[[nodiscard]] IoError disk_growth_error();

}  // namespace tarnel::engine
