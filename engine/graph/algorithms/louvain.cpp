/*
 * Repeats pass, renumbering and collapse until a pass merges nothing. The first round, which
 * depends on where the edges are read from, hands over its partition, collapsed graph and total
 * weight; later rounds work on collapsed graphs alone. The community numbers of one round are the
 * node indices of the next graph, which lets `map` follow each scoped node upward.
 */
#include "engine/graph/algorithms/louvain.h"

#include <utility>

#include "engine/graph/algorithms/community_pass.h"
#include "engine/graph/algorithms/community_storage_view.h"

namespace tarnel::engine::algorithms {
namespace {

// Empty `nodes` means there was nothing to partition, and the other fields are then unset.
struct FirstLevel {
  std::vector<std::uint32_t> nodes;
  Partition partition;  // the first pass, renumbered
  std::uint64_t count = 0;
  CommunityAdjacency coarser;  // collapsed by the first pass (only when it merged)
  double total_weight = 0.0;
};

Result<FirstLevel, EngineError> first_level(const DirGraph& graph, const CommunityParams& params) {
  FirstLevel out;
  if (community_reads_storage(graph, params.scope)) {
    CommunityStorageView view =
        community_storage_view(graph, params.weight_property, params.connection_types);
    if (view.nodes.empty()) return out;
    TARNEL_TRY(Partition pass, community_pass_storage(view, params.deadline, params.resolution));
    std::tie(out.partition, out.count) = renumber_communities(pass);
    // Five nodes in five communities merged nothing, so `coarser` stays empty and the caller's
    // loop never reads it. The size is taken before the nodes are moved out.
    if (out.count < view.nodes.size()) {
      out.coarser = aggregate_storage_graph(view, out.partition, out.count);
    }
    out.total_weight = view.total_weight;
    out.nodes = std::move(view.nodes);
    return out;
  }
  const NodeSet* scope = params.scope ? &*params.scope : nullptr;
  CommunityGraph level0 =
      build_community_graph(graph, params.weight_property, params.connection_types, scope);
  if (level0.nodes.empty()) return out;
  TARNEL_TRY(Partition pass, community_pass(level0.adjacency, level0.total_weight, nullptr,
                                            params.deadline, params.resolution));
  std::tie(out.partition, out.count) = renumber_communities(pass);
  if (out.count < level0.nodes.size()) {
    out.coarser = aggregate_community_graph(level0.adjacency, out.partition, out.count);
  }
  out.total_weight = level0.total_weight;
  out.nodes = std::move(level0.nodes);
  return out;
}

}  // namespace

bool community_reads_storage(const DirGraph& graph, const std::optional<NodeSet>& scope) {
  // Any scope rules out the direct read, even one that names every node.
  if (scope) return false;
  const BackendKind kind = resolve(graph.backend).kind();
  return kind == BackendKind::Mapped || kind == BackendKind::Disk;
}

CommunityOutcome community_louvain(const DirGraph& graph, const CommunityParams& params) {
  const auto guard = arena_begin_read(graph.backend);
  TARNEL_TRY(FirstLevel first, first_level(graph, params));
  if (first.nodes.empty()) return CommunityResult{};
  std::vector<Partition> levels;
  // The first partition serves twice: as the finest level and as each scoped node's index in the
  // first collapsed graph.
  Partition map = first.partition;
  levels.push_back(map);
  CommunityAdjacency current = std::move(first.coarser);
  bool merged = first.count < first.nodes.size();
  while (merged) {
    const std::size_t c = current.size();
    TARNEL_TRY(Partition pass, community_pass(current, first.total_weight, nullptr, params.deadline,
                                              params.resolution));
    auto [renumbered, count] = renumber_communities(pass);
    merged = count < c;
    // Leaves before `map` changes, so a pass that merged nothing adds no level.
    if (!merged) break;
    // With map {0, 1, 2, 1} and renumbered {0, 0, 1}, the new map is {0, 0, 1, 0}, now indexing
    // the graph collapsed below.
    for (std::uint64_t& m : map) m = renumbered[m];
    levels.push_back(map);
    current = aggregate_community_graph(current, renumbered, count);
  }
  return community_levels_result(first.nodes, levels);
}

}  // namespace tarnel::engine::algorithms
