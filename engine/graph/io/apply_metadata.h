#pragma once
// Moves a decoded graph metadata record into a loaded graph.
//
// `apply_file_metadata` runs once per load, on the loading thread, while the loader holds the only
// reference to the graph: the container loader after building the graph from its topology (so
// its edges are there), the disk-graph loader on a new empty graph before opening the adjacency
// arrays. It installs the record's declarations, type tables, ontology (with the class-ancestor
// map) and stored statistics, and fills the edge-type-count and type-connectivity caches when the
// record can supply them. Its only failure is an interner collision.
//
// A stored type-connectivity list whose counts are all 0 is stale on a graph that has edges. The
// disk-graph loader applies the record before its edges exist, so it re-runs the test with
// `drop_stale_type_connectivity` once the adjacency arrays are open.

#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"

namespace tarnel::engine {

struct DirGraph;
struct ConnectivityTriple;
namespace records {
struct FileMetadata;
}

// Consumes `metadata`; `portable` is true for the container loader, false for the disk loader.
[[nodiscard]] Result<void, EngineError> apply_file_metadata(records::FileMetadata metadata,
                                                            DirGraph& graph, bool portable);

// Interns the connection type names (or, without connection metadata, takes every live edge's
// type key) into the graph's connection-type key set, when that set is empty.
void fill_connection_type_keys(DirGraph& graph);

// Whether the graph's backend (looked through) holds at least one edge.
[[nodiscard]] bool backend_has_edges(const DirGraph& graph);

// Whether a non-empty list is stale for the graph: the graph has edges and every count is 0.
[[nodiscard]] bool is_stale_type_connectivity(const DirGraph& graph,
                                              const std::vector<ConnectivityTriple>& triples);

// Drops the installed type-connectivity list when it is stale for the graph as it is now; keeps
// any other list. Returns whether it dropped one.
bool drop_stale_type_connectivity(DirGraph& graph);

}  // namespace tarnel::engine
