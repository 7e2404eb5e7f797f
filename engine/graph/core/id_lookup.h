#pragma once
// Finding a node by its id through the graph object.
//
// A graph's id indexes (`DirGraph::id_indexes`, storage/id_index.h) answer per node type. A type
// whose index is not built yet is answered from a disk graph's id index file while the file lists
// it and the type is not stale; otherwise its index is built now from the type's nodes and kept.
//
// Building collects one (id, node) pair per node of the type, in the type index's order. A disk
// graph whose type has a column store reads the ids straight from the store's id column for live
// slots; every other backend resolves each node and takes its record's id, falling back to the id
// column when the record holds Null (a node whose id cannot be read is indexed under Null).
//
// Thread safety: lookups run on many threads at once through a shared graph; the index is built
// with no lock held and the first one inserted wins. Installing the id index file needs the graph
// exclusively.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine {

// The node of `id` in the type, building the type's index when needed. Numeric ids match leniently
// (UniqueId, Int64 and integral Float64 find each other); none when no node has the id.
[[nodiscard]] std::optional<std::uint32_t> lookup_node_by_id(const DirGraph& graph,
                                                             std::string_view type_name,
                                                             const Value& id);

// The (id, node) pairs an index of the type is built from, in node-list order; empty for a type
// the type index does not know.
[[nodiscard]] std::vector<std::pair<Value, std::uint32_t>> collect_type_ids(
    const DirGraph& graph, std::string_view type_name);

// Loads `dir`/id_indices.bin (type keys resolved through the graph's interner) and hands it to the
// graph's id indexes; an absent or unrecognised file leaves them without one. On error the id
// indexes are unchanged.
// Requires: exclusive access to the graph.
[[nodiscard]] Result<void, IoError> attach_id_index_file(DirGraph& graph,
                                                         const std::filesystem::path& dir);

}  // namespace tarnel::engine
