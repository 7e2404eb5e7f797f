/*
 * Alternates a local-moving pass with a split into connected parts, carrying from round to round
 * the current graph, a map from each scoped node to its node there, and the last step. The first
 * round differs by source, storage view or built graph; both branches leave the same state for the
 * shared loop. A step that says stop carries no refined partition, so stop is tested before
 * anything is collapsed. Recorded levels cover the scoped nodes, however small the current graph
 * has become.
 */
#include "engine/graph/algorithms/leiden.h"

#include <utility>

#include "engine/graph/algorithms/community_pass.h"
#include "engine/graph/algorithms/community_storage_view.h"
#include "engine/graph/algorithms/louvain.h"

namespace tarnel::engine::algorithms {
namespace {

constexpr std::uint64_t kUnassigned = ~std::uint64_t{0};

// The connected parts of each community's induced subgraph, numbered by their lowest node;
// `links(u, visit)` yields u's peers.
template <class Links>
std::pair<Partition, std::uint64_t> refine(std::size_t n, const Partition& communities,
                                           Links&& links) {
  Partition part(n, kUnassigned);
  std::vector<std::uint64_t> stack;
  std::uint64_t next = 0;
  for (std::size_t t = 0; t < n; ++t) {
    // Starts come in ascending order and a whole part is filled before the next start, so a part's
    // number follows its lowest node. With communities {0, 1, 0, 0} and the one link 0-2, the
    // parts are {0, 1, 0, 2} and the count is 3.
    if (part[t] != kUnassigned) continue;
    part[t] = next;
    stack.push_back(t);
    while (!stack.empty()) {
      const std::uint64_t u = stack.back();
      stack.pop_back();
      links(u, [&](std::uint64_t v) {
        if (v == u || communities[v] != communities[t] || part[v] != kUnassigned) return;
        // Marked when pushed, not when popped, so a node reached over several links enters the
        // stack once.
        part[v] = next;
        stack.push_back(v);
      });
    }
    ++next;
  }
  return {std::move(part), next};
}

// Where each part starts: the community of its nodes.
Partition initial_of(const Partition& refined, std::uint64_t parts, const Partition& communities) {
  Partition init(parts, 0);
  // Nodes of one part share a community, so repeated writes to an entry agree; each part has a
  // node, so no entry keeps the zero fill.
  for (std::size_t t = 0; t < refined.size(); ++t) init[refined[t]] = communities[t];
  return init;
}

LeidenStep finish_step(const Partition& communities, std::pair<Partition, std::uint64_t> parts) {
  LeidenStep step;
  step.parts = parts.second;
  // As many parts as nodes means a collapse would shrink nothing. Otherwise the next graph is
  // strictly smaller, which bounds the number of rounds.
  if (step.parts == communities.size()) {
    step.stop = true;
    return step;
  }
  // Reads the part numbers, so it comes before they are moved into the step.
  step.initial = initial_of(parts.first, step.parts, communities);
  step.refined = std::move(parts.first);
  return step;
}

Partition identity(std::size_t n) {
  Partition p(n);
  for (std::size_t i = 0; i < n; ++i) p[i] = i;
  return p;
}

}  // namespace

Result<LeidenStep, EngineError> leiden_level_step(const CommunityAdjacency& adjacency,
                                                  double total_weight, const Partition& node_map,
                                                  const Partition* initial, double resolution,
                                                  std::vector<Partition>& levels,
                                                  const CallDeadline& deadline) {
  TARNEL_TRY(Partition pass,
             community_pass(adjacency, total_weight, initial, deadline, resolution));
  const Partition communities = renumber_communities(pass).first;
  Partition level(node_map.size());
  for (std::size_t i = 0; i < node_map.size(); ++i) level[i] = communities[node_map[i]];
  // Numbering by first appearance makes equal groupings equal vectors: {1, 1, 0} and {2, 2, 5}
  // both become {0, 0, 1}. The comparison with the last level relies on it.
  level = renumber_communities(level).first;
  if (!levels.empty() && levels.back() == level) {
    LeidenStep repeated;
    repeated.stop = true;
    return repeated;
  }
  levels.push_back(std::move(level));
  // Refinement works on the current graph's nodes, so it takes `communities`, not the level
  // projected onto the scoped nodes.
  return finish_step(communities,
                     refine(adjacency.size(), communities, [&](std::uint64_t u, auto&& visit) {
                       for (const CommunityLink& link : adjacency[u]) visit(link.neighbour);
                     }));
}

CommunityOutcome community_leiden(const DirGraph& graph, const CommunityParams& params) {
  const auto guard = arena_begin_read(graph.backend);
  std::vector<std::uint32_t> nodes;
  std::vector<Partition> levels;
  Partition map;
  LeidenStep step;
  CommunityAdjacency current;
  double m = 0.0;
  if (community_reads_storage(graph, params.scope)) {
    CommunityStorageView view =
        community_storage_view(graph, params.weight_property, params.connection_types);
    if (view.nodes.empty()) return CommunityResult{};
    TARNEL_TRY(Partition pass, community_pass_storage(view, params.deadline, params.resolution));
    const Partition communities = renumber_communities(pass).first;
    levels.push_back(communities);
    step = finish_step(communities,
                       refine(view.nodes.size(), communities, [&](std::uint64_t u, auto&& visit) {
                         view_for_each_incident(view, static_cast<std::uint32_t>(u),
                                                [&](std::uint32_t peer, double) { visit(peer); });
                       }));
    map = identity(view.nodes.size());
    // The collapse still reads the view, so the node list is moved out of it only afterwards.
    if (!step.stop) current = aggregate_storage_graph(view, step.refined, step.parts);
    m = view.total_weight;
    nodes = std::move(view.nodes);
  } else {
    const NodeSet* scope = params.scope ? &*params.scope : nullptr;
    CommunityGraph level0 =
        build_community_graph(graph, params.weight_property, params.connection_types, scope);
    if (level0.nodes.empty()) return CommunityResult{};
    map = identity(level0.nodes.size());
    TARNEL_TRY(step, leiden_level_step(level0.adjacency, level0.total_weight, map, nullptr,
                                       params.resolution, levels, params.deadline));
    if (!step.stop) current = aggregate_community_graph(level0.adjacency, step.refined, step.parts);
    m = level0.total_weight;
    nodes = std::move(level0.nodes);
  }
  while (!step.stop) {
    // Follows the parts, not the communities, since the parts are the nodes of `current`. It must
    // run before `step` is overwritten below.
    for (std::uint64_t& node : map) node = step.refined[node];
    // Taken out of `step` because the call below reads it through a pointer and its result
    // replaces `step`.
    const Partition initial = std::move(step.initial);
    TARNEL_TRY(step, leiden_level_step(current, m, map, &initial, params.resolution, levels,
                                       params.deadline));
    if (!step.stop) current = aggregate_community_graph(current, step.refined, step.parts);
  }
  return community_levels_result(nodes, levels);
}

}  // namespace tarnel::engine::algorithms
