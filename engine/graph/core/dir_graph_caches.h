#pragma once
// Planner statistics kept with a graph, each computed on first use by walking the storage backend
// and reused until it is invalidated:
//
// - property statistics: the number of distinct values of one property on the nodes of one type,
//   reused while the graph's generation is unchanged. Types with more than 200,000 nodes are not
//   counted (the walk would cost more than the estimate saves); the first insertion after a
//   generation change drops every older entry.
// - edge-type counts: edges per connection type name, shared by handle (never copied).
// - type connectivity: edges per (source node type, connection type, target node type) triple;
//   an edge whose source or target has no live node counts only in the edge-type counts.
//
// Loaders may install edge-type counts and a type connectivity read from the graph's files
// (`install_edge_type_counts`, `install_type_connectivity`); they are then used as if built.
// `invalidate_edge_caches` forgets both, and the adjacency the graph algorithms keep (the property
// statistics stay).
//
// Each cache is probed under its read lock, filled with no lock held and written under its write
// lock; two threads that miss at once both compute and the later store wins. No operation holds
// two of these locks. A key the interner lacks while names are resolved is the interner's
// internal error.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine {

// Largest node count of a type whose property values are counted.
inline constexpr std::uint64_t kPropertyStatsNodeLimit = 200'000;

using EdgeTypeCounts = std::shared_ptr<const NameTable<std::uint64_t>>;

// None for an unknown or empty type, one above the node limit, or when no node of the type
// carries the property; otherwise the number of distinct values. The type's declared id and title
// fields share the cache entries of "id" and "title".
[[nodiscard]] std::optional<std::uint64_t> cached_property_stats(const DirGraph& graph,
                                                                 std::string_view node_type,
                                                                 std::string_view property);

// Connection type name → edge count; built on first use.
[[nodiscard]] std::expected<EdgeTypeCounts, EngineError> edge_type_counts(const DirGraph& graph);
// Whether the counts are built or installed; never builds them.
[[nodiscard]] bool has_edge_type_counts(const DirGraph& graph);

// A copy of the triples (in no particular order, one per distinct triple); built on first use.
[[nodiscard]] std::expected<std::vector<ConnectivityTriple>, EngineError> type_connectivity(
    const DirGraph& graph);
// A copy when built or installed, else none; never builds.
[[nodiscard]] std::optional<std::vector<ConnectivityTriple>> cached_type_connectivity(
    const DirGraph& graph);
[[nodiscard]] bool has_type_connectivity(const DirGraph& graph);

// Makes the edge-type counts, the type connectivity and the algorithms' kept adjacency absent
// again. Copies and shares handed out earlier stay valid.
void invalidate_edge_caches(const DirGraph& graph);

// Loader installs, replacing whatever is stored.
void install_edge_type_counts(const DirGraph& graph, NameTable<std::uint64_t> counts);
void install_type_connectivity(const DirGraph& graph, std::vector<ConnectivityTriple> triples);

}  // namespace tarnel::engine
