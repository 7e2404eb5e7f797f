/*
 * Turns the stored directed edges into symmetric link lists over local indices, collapses such
 * lists by a partition, and pairs the resulting levels with node ids. Building and collapsing work
 * alike: links are first appended unsorted, then each list is sorted and merged once. Renumbering
 * supplies the dense community numbers and the count that a collapse needs to size its lists.
 */
#include "engine/graph/algorithms/community_graph.h"

#include <algorithm>
#include <unordered_map>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/community_links.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"
#include "engine/graph/values/shortest_paths.h"

namespace tarnel::engine::algorithms {

double community_edge_weight(const DirGraph& graph, std::uint32_t edge,
                             const std::optional<InternedKey>& property) {
  // Unweighted runs leave here without looking up any edge record.
  if (!property) return 1.0;
  const EdgeRecord* record = backend_edge_record(graph.backend, edge);
  if (record == nullptr) return 1.0;
  return edge_record_weight(*record, *property);
}

std::optional<InternedKey> weight_property_key(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  return InternedKey::of(*name);
}

CommunityGraph build_community_graph(
    const DirGraph& graph, const std::optional<std::string>& weight_property,
    const std::optional<std::vector<std::string>>& connection_types, const NodeSet* scope) {
  CommunityGraph out;
  out.nodes = collect_scoped_nodes(graph, scope);
  const LargeVector<std::uint32_t> local = local_index_map(graph, out.nodes);
  const std::optional<ConnectionTypeKeys> keys = connection_type_keys(connection_types);
  const ConnectionTypeKeys* filter = keys ? &*keys : nullptr;
  const std::optional<InternedKey> property = weight_property_key(weight_property);
  out.adjacency.resize(out.nodes.size());
  backend_for_each_edge(graph.backend, [&](std::uint32_t edge, std::uint32_t source,
                                           std::uint32_t target, InternedKey type) {
    if (!connection_type_in(filter, type)) return;
    if (scope != nullptr && (!scope->contains(source) || !scope->contains(target))) return;
    const std::uint32_t s = local_index_of(local, source);
    const std::uint32_t t = local_index_of(local, target);
    // Without a scope every live endpoint is listed; a stored edge naming a node that is no
    // longer live has no place in the graph.
    if (s == kOutOfScope || t == kOutOfScope) return;
    const double w = community_edge_weight(graph, edge, property);
    // Each edge is entered from both ends. For a self-loop both entries land in the same list and
    // merge to twice its weight, while the total takes it once. An edge 0-1 of weight 2 and a
    // self-loop of weight 3 on node 0 give node 0 the links {0: 6, 1: 2}, node 1 the link {0: 2}
    // and a total of 5; the strengths 8 and 2 add up to twice that total.
    out.adjacency[s].push_back({t, w});
    out.adjacency[t].push_back({s, w});
    out.total_weight += w;
  });
  // Parallel edges, and edges running in opposite directions between the same two nodes, become
  // one link only here.
  for (std::vector<CommunityLink>& list : out.adjacency) sort_merge_links(list);
  return out;
}

std::pair<Partition, std::uint64_t> renumber_communities(const Partition& partition) {
  constexpr std::uint64_t kUnseen = ~std::uint64_t{0};
  Partition out(partition.size());
  std::uint64_t next = 0;
  const std::uint64_t highest = partition.empty() ? 0 : *std::ranges::max_element(partition);
  // When every number is below the node count, a plain table replaces the hash map. {2, 2, 0}
  // takes this path and {7, 7, 2} the map; both give {0, 0, 1} with a count of 2. An empty
  // partition fails the test and returns empty with count 0.
  if (highest < partition.size()) {
    std::vector<std::uint64_t> number(partition.size(), kUnseen);
    for (std::size_t i = 0; i < partition.size(); ++i) {
      std::uint64_t& n = number[partition[i]];
      if (n == kUnseen) n = next++;
      out[i] = n;
    }
    return {std::move(out), next};
  }
  std::unordered_map<std::uint64_t, std::uint64_t> number;
  for (std::size_t i = 0; i < partition.size(); ++i) {
    // Inserts the next number only for a community not met before; otherwise the stored one is
    // used and next stays.
    const auto [it, fresh] = number.try_emplace(partition[i], next);
    if (fresh) ++next;
    out[i] = it->second;
  }
  return {std::move(out), next};
}

CommunityAdjacency aggregate_community_graph(const CommunityAdjacency& adjacency,
                                             const Partition& partition, std::uint64_t count) {
  LinkCollector collector(count);
  for (std::size_t i = 0; i < adjacency.size(); ++i) {
    for (const CommunityLink& link : adjacency[i]) {
      // An edge inside a community is met from both its ends, so it adds twice its weight to the
      // community's link to itself. Nodes 0 and 1 joined by weight 2 in one community give a self
      // link of 4. A link a node already has to itself is met once and carried over as it is,
      // since it is doubled already.
      collector.add(partition[i], partition[link.neighbour], link.weight);
    }
  }
  return std::move(collector).finish();
}

CommunityOutcome community_levels_result(std::span<const std::uint32_t> nodes,
                                         const std::vector<Partition>& levels) {
  // The copy of the last level below needs at least one level to exist.
  if (levels.empty()) {
    return std::unexpected(EngineError::internal("at least one level", "community_levels_result"));
  }
  CommunityResult result;
  result.levels.reserve(levels.size());
  for (const Partition& level : levels) {
    std::vector<NodeCommunity> entries;
    entries.reserve(nodes.size());
    // Every level must be indexed by scoped node, with at least as many entries as nodes. A
    // partition over the nodes of a coarser graph has to be projected back before it comes here.
    for (std::size_t i = 0; i < nodes.size(); ++i) entries.push_back({nodes[i], level[i]});
    result.levels.push_back(std::move(entries));
  }
  result.final = result.levels.back();
  return result;
}

EngineError community_timeout() { return EngineError::execution(call_timeout_error()); }

}  // namespace tarnel::engine::algorithms
