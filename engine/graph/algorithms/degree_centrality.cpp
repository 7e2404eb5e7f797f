/*
 * Picks evenly spaced source indices for sampling, and scores nodes by the number of edges
 * touching them. Degree scoring makes one pass over the live edges, raising a counter at each end,
 * then reads the counters back for the scoped nodes alone. A deadline stop discards the partial
 * counts and returns an error.
 */
#include <cmath>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/centrality.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"
#include "engine/graph/values/shortest_paths.h"

namespace tarnel::engine::algorithms {

Result<std::vector<std::uint64_t>, std::string> sample_sources(
    std::uint64_t n, std::optional<std::uint64_t> sample_size) {
  if (sample_size && *sample_size == 0) return std::unexpected(std::string(kSampleSizeZeroText));
  std::vector<std::uint64_t> sources;
  if (!sample_size || *sample_size >= n) {
    sources.resize(n);
    for (std::uint64_t i = 0; i < n; ++i) sources[i] = i;
    return sources;
  }
  // The step is above 1 here, so the truncated indices are distinct and stay below n: n = 10 with
  // 4 samples gives a step of 2.5 and sources 0, 2, 5 and 7.
  const double step = static_cast<double>(n) / static_cast<double>(*sample_size);
  sources.reserve(*sample_size);
  for (std::uint64_t i = 0; i < *sample_size; ++i) {
    sources.push_back(static_cast<std::uint64_t>(std::trunc(static_cast<double>(i) * step)));
  }
  return sources;
}

Result<std::vector<NodeScore>, std::string> centrality_degree(const DirGraph& graph,
                                                              const CentralityParams& params) {
  const auto guard = arena_begin_read(graph.backend);
  const NodeSet* set = params.scope.nodes ? &*params.scope.nodes : nullptr;
  const std::vector<std::uint32_t> nodes = collect_scoped_nodes(graph, set);
  if (nodes.empty()) return std::vector<NodeScore>{};
  // A lone node has no possible neighbour, so the factor stays 1.0 rather than dividing by zero.
  // Parallel edges and self-loops count too, so a normalized score can exceed 1.
  const double factor =
      params.normalized && nodes.size() > 1 ? 1.0 / static_cast<double>(nodes.size() - 1) : 1.0;
  const std::optional<ConnectionTypeKeys> keys =
      connection_type_keys(params.scope.connection_types);
  const ConnectionTypeKeys* filter = keys ? &*keys : nullptr;

  // Indexed by the graph's node index, not by position in `nodes`, so it spans the whole node
  // bound even for a small scope.
  std::vector<std::uint64_t> counter(backend_node_bound(graph.backend), 0);
  std::uint64_t visited = 0;
  bool stopped = false;
  backend_live_edges(graph.backend,
                     [&](std::uint32_t source, std::uint32_t target, InternedKey type) {
                       // Edges are counted before the filters, so the deadline is still tested
                       // when the filters reject everything.
                       if (++visited % kEdgeScanStride == 0 && deadline_expired(params.deadline)) {
                         stopped = true;
                         return false;
                       }
                       if (!connection_type_in(filter, type)) return true;
                       if (set != nullptr && (!set->contains(source) || !set->contains(target))) {
                         return true;
                       }
                       // A self-loop raises the same counter twice.
                       if (source < counter.size()) ++counter[source];
                       if (target < counter.size()) ++counter[target];
                       return true;
                     });
  if (stopped) return std::unexpected(call_timeout_error());

  std::vector<NodeScore> scores;
  scores.reserve(nodes.size());
  for (const std::uint32_t node : nodes) {
    scores.push_back({node, static_cast<double>(counter[node]) * factor});
  }
  sort_node_scores(scores);
  return scores;
}

}  // namespace tarnel::engine::algorithms
