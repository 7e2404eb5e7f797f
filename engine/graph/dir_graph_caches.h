#pragma once
// Planner statistics kept with a graph: the number of distinct values of one property on the
// nodes of one type, computed on first use and reused while the graph's generation is unchanged.
//
// Types with more than 200,000 nodes are not counted (the walk would cost more than the estimate
// saves). The cache is probed under its read lock, filled with no lock held and written under the
// write lock; the first insertion after a generation change drops every older entry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/graph/dir_graph.h"

namespace tarnel::engine {

// Largest node count of a type whose property values are counted.
inline constexpr std::uint64_t kPropertyStatsNodeLimit = 200'000;

// The property's key in the cache: the type's declared id field is "id", its title field "title".
[[nodiscard]] std::string stats_property_name(const DirGraph& graph, std::string_view node_type,
                                              std::string_view property);

// None for an unknown or empty type, one above the node limit, or when no node of the type
// carries the property; otherwise the number of distinct values.
[[nodiscard]] std::optional<std::uint64_t> cached_property_stats(const DirGraph& graph,
                                                                 std::string_view node_type,
                                                                 std::string_view property);

}  // namespace tarnel::engine
