#pragma once
// The stored property indexes of a disk graph, through the graph: the caches and change tracker
// live in `DiskGraph::property_indexes` (graph_property_index.h), the files in its directory, and
// the staleness rule compares the graph's current node bound with the one recorded at opening.
//
// A graph without caches (one not made by opening a directory) has no stored index.
//
// Thread safety: as graph_property_index.h; the opens may run on many threads through a shared
// graph. Writers report changed nodes with `disk_note_node_changes` (disk_changes.h).

#include <cstdint>
#include <string_view>

#include "engine/graph/storage/disk/disk_graph.h"
#include "engine/graph/storage/disk/graph_property_index.h"

namespace tarnel::engine {

// Whether a stored (type, property) index exists; a probe that fills no cache.
[[nodiscard]] bool has_property_index(const DiskGraph& graph, std::string_view node_type,
                                      std::string_view property);
// The (type, property) index if it is usable now, else null.
[[nodiscard]] StoredPropertyIndexHandle open_property_index(const DiskGraph& graph,
                                                            std::string_view node_type,
                                                            std::string_view property);
// The property's global index if it is usable now, else null.
[[nodiscard]] StoredPropertyIndexHandle open_global_property_index(const DiskGraph& graph,
                                                                   std::string_view property);

// The bounds the staleness rule compares for this graph.
[[nodiscard]] NodeBounds disk_node_bounds(const DiskGraph& graph);

}  // namespace tarnel::engine
