#pragma once
// The unweighted shortest-path searches: the hop count of a path is its number of edges and no
// edge property is read.
//
//   - `bidirectional_shortest_path`: one shortest path, by a breadth-first search grown from both
//     ends at once, always expanding the smaller frontier.
//   - `shortest_path_length_between`: that path's hop count.
//   - `graph_all_shortest_paths`: every shortest path (at most 256), by a layered breadth-first
//     search that keeps every predecessor, then a depth-first walk back from the target.
//
// Which of several equally short paths comes back, and in which order, is fixed by the neighbour
// order of `path_neighbors`, the order of discovery, and (for the bidirectional search) the side
// chosen at each layer; never by hash-map iteration.
//
// A stopped search (deadline passed or cancel flag set, tested once every 1,000 expanded nodes;
// for the all-paths search every 1,000 nodes and neighbours read and every 1,000 steps of the walk
// back) reports that there is no path, exactly as if the nodes were not connected: no error text.
// A caller that must not take a stop for a miss tests the deadline after the search. The
// only error is the interner's `Internal` error for a node type key it does not know, met by the
// node-type filter on a damaged graph.
//
// The searches keep no state between calls, take no locks of their own and hold a read scope of
// a disk graph's keep-alive arena while they run; several may run on one graph at once.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/call_deadline.h"
#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/values/path_neighbors.h"
#include "engine/graph/values/shortest_path_search.h"

namespace tarnel::engine {

struct DirGraph;

inline constexpr std::uint64_t kMaxShortestPaths = 256;

struct ShortestPathOptions {
  // Absent: every edge qualifies; present: only edges of these types (empty: none).
  std::optional<std::vector<std::string>> connection_types;
  // Absent: no restriction; present: the node types allowed strictly between the two ends.
  std::optional<std::vector<std::string>> node_types;
  CallDeadline deadline;
  PathDirection direction = PathDirection::Both;
};

// One path of the all-paths search: source first, target last.
struct NodePath {
  std::vector<std::uint32_t> nodes;
  std::uint64_t hops = 0;  // nodes minus one

  friend bool operator==(const NodePath&, const NodePath&) = default;
};

// The interned keys of the names, in order; none for none.
[[nodiscard]] std::optional<ConnectionTypeKeys> connection_type_keys(
    const std::optional<std::vector<std::string>>& names);

// One shortest path from `source` to `target` following `direction` (the target side follows its
// reverse), or none. Equal ends give [source]. `keys` nullptr: every edge qualifies.
[[nodiscard]] Result<std::optional<std::vector<std::uint32_t>>, EngineError>
bidirectional_shortest_path(const DirGraph& graph, std::uint32_t source, std::uint32_t target,
                            const ConnectionTypeKeys* keys,
                            std::optional<NodeTypeNameFilter> node_types, PathDirection direction,
                            const CallDeadline& deadline);

// The hop count of `bidirectional_shortest_path` under the options; 0 for equal ends.
[[nodiscard]] Result<std::optional<std::uint64_t>, EngineError> shortest_path_length_between(
    const DirGraph& graph, std::uint32_t source, std::uint32_t target,
    const ShortestPathOptions& options);

// Every shortest path from `source` to `target`, at most 256, in the order of the walk back from
// the target (paths through later-recorded predecessors first); empty when there is none or the
// search was stopped. Directed: outgoing edges only, and k parallel edges on a step repeat each
// node sequence through it k times; undirected: each node sequence once.
[[nodiscard]] std::vector<NodePath> graph_all_shortest_paths(
    const DirGraph& graph, std::uint32_t source, std::uint32_t target,
    const std::optional<std::vector<std::string>>& connection_types, const CallDeadline& deadline,
    bool directed);

// The directed search.
[[nodiscard]] std::vector<NodePath> graph_all_shortest_paths_snapshot(
    const DirGraph& graph, std::uint32_t source, std::uint32_t target,
    const std::optional<std::vector<std::string>>& connection_types, const CallDeadline& deadline);

}  // namespace tarnel::engine
