#pragma once
// The undirected, weighted view of a scoped subgraph on which the multilevel community algorithms
// (Louvain, Leiden) move nodes, the collapse of such a graph into a coarser one by a partition,
// and the per-level result they hand back.
//
// A `CommunityGraph` lists, per local index, its neighbours ascending with the summed weight of
// the edges between them; the list is symmetric, and a node's entry for itself holds twice the
// weight of its self-loops (at level 0) or twice the internal weight of the community it stands
// for (on coarser graphs), so that a node's entries add up to its strength. The total weight m
// counts every admitted edge of the level-0 graph once and is carried unchanged to every coarser
// graph.
//
// A partition gives each node of a graph a community number. Every recorded level numbers its
// communities 0..k-1 by first appearance along the scoped node list.
//
// Reads only; callers hold a read scope of a disk graph's keep-alive arena while edge records are
// read (weights).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/call_deadline.h"
#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/algorithms/algorithm_scope.h"

namespace tarnel::engine::algorithms {

// What Louvain and Leiden are run with.
struct CommunityParams {
  std::optional<std::string> weight_property;                // absent: every edge weighs 1.0
  std::optional<std::vector<std::string>> connection_types;  // absent: every type; empty: none
  double resolution = 1.0;
  std::optional<NodeSet> scope;  // absent: the whole graph
  CallDeadline deadline;
};

using Partition = std::vector<std::uint64_t>;

struct CommunityLink {
  std::uint64_t neighbour = 0;
  double weight = 0.0;

  friend bool operator==(const CommunityLink&, const CommunityLink&) = default;
};

// Per local index, the links sorted by neighbour, each neighbour once.
using CommunityAdjacency = std::vector<std::vector<CommunityLink>>;

struct CommunityGraph {
  std::vector<std::uint32_t> nodes;  // the scoped node list
  CommunityAdjacency adjacency;
  double total_weight = 0.0;  // m
};

struct NodeCommunity {
  std::uint32_t node = 0;
  std::uint64_t community = 0;

  friend bool operator==(const NodeCommunity&, const NodeCommunity&) = default;
};

struct CommunityResult {
  std::vector<NodeCommunity> final;                // the last level, in scoped-node order
  std::vector<std::vector<NodeCommunity>> levels;  // finest first; empty for label propagation
};

// A community call that stopped on the deadline or the cancel flag (the CALL time-out text) or met
// an internal fault.
using CommunityOutcome = Result<CommunityResult, EngineError>;

// The weight of one edge: 1.0 without a property, for an edge that is not live, for a missing
// property and for a value that is no number; a UniqueId, Int64 or Float64 value as a real,
// negative, zero and non-finite values included. The first entry of the key decides.
[[nodiscard]] double community_edge_weight(const DirGraph& graph, std::uint32_t edge,
                                           const std::optional<InternedKey>& property);

// The key of a weight property name (FNV-1a 64 of its text).
[[nodiscard]] std::optional<InternedKey> weight_property_key(
    const std::optional<std::string>& name);

// The level-0 graph of the scope: every live edge of an admitted connection type whose endpoints
// are both scoped, weighted, merged per neighbour pair.
[[nodiscard]] CommunityGraph build_community_graph(
    const DirGraph& graph, const std::optional<std::string>& weight_property,
    const std::optional<std::vector<std::string>>& connection_types, const NodeSet* scope);

// Community numbers replaced by 0, 1, 2, ... in order of first appearance; with the count k.
[[nodiscard]] std::pair<Partition, std::uint64_t> renumber_communities(const Partition& partition);

// The graph of `count` communities: every link of a node adds its weight under the pair of the
// two communities, self links included. Requires partition.size() == adjacency.size() and every
// community below `count`.
[[nodiscard]] CommunityAdjacency aggregate_community_graph(const CommunityAdjacency& adjacency,
                                                           const Partition& partition,
                                                           std::uint64_t count);

// Pairs each scoped node with its community in every level; `final` copies the last level. An
// internal error when there is no level.
[[nodiscard]] CommunityOutcome community_levels_result(std::span<const std::uint32_t> nodes,
                                                       const std::vector<Partition>& levels);

// The time-out of a community call as an error value.
[[nodiscard]] EngineError community_timeout();

}  // namespace tarnel::engine::algorithms
