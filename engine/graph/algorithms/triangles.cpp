#include "engine/graph/algorithms/triangles.h"

#include <algorithm>
#include <utility>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/scoped_adjacency.h"
#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine::algorithms {
namespace {

constexpr std::size_t kTrianglesNodeStride = 65536;

using List = std::vector<std::uint32_t>;

// The entries greater than `u` that both ascending lists hold.
std::uint64_t common_above(const List& a, const List& b, std::uint32_t u) {
  auto i = std::ranges::upper_bound(a, u);
  auto j = std::ranges::upper_bound(b, u);
  std::uint64_t count = 0;
  while (i != a.end() && j != b.end()) {
    if (*i < *j) {
      ++i;
    } else if (*j < *i) {
      ++j;
    } else {
      ++count;
      ++i;
      ++j;
    }
  }
  return count;
}

// The number of links among the neighbours of v.
std::uint64_t neighbour_links(const ScopedAdjacency& adjacency, std::size_t v) {
  const List& list = adjacency.neighbours[v];
  std::uint64_t links = 0;
  for (const std::uint32_t u : list) links += common_above(list, adjacency.neighbours[u], u);
  return links;
}

Result<ScopedAdjacency, std::string> adjacency_of(const DirGraph& graph, const TypeScope& scope,
                                                  const CallDeadline& deadline) {
  const ConnectionTypeKeys* keys = scope.connection_types ? &*scope.connection_types : nullptr;
  return build_scoped_adjacency(graph, collect_type_scope_nodes(graph, scope.node_types, keys),
                                keys, deadline);
}

}  // namespace

Result<TriangleCount, std::string> graph_triangle_count(const DirGraph& graph,
                                                        const TypeScope& scope,
                                                        const CallDeadline& deadline) {
  const auto guard = arena_begin_read(graph.backend);
  auto adjacency = adjacency_of(graph, scope, deadline);
  if (!adjacency) return std::unexpected(std::move(adjacency).error());
  std::uint64_t closed = 0;
  std::uint64_t wedges = 0;
  for (std::size_t v = 0; v < adjacency->nodes.size(); ++v) {
    if (v % kTrianglesNodeStride == 0 && deadline_expired(deadline)) {
      return std::unexpected(call_timeout_error());
    }
    const std::uint64_t f = adjacency->neighbours[v].size();
    if (f < 2) continue;
    wedges += f * (f - 1) / 2;
    closed += neighbour_links(*adjacency, v);
  }
  TriangleCount count;
  count.triangles = closed / 3;
  count.transitivity =
      wedges == 0 ? 0.0 : static_cast<double>(closed) / static_cast<double>(wedges);
  return count;
}

Result<std::vector<NodeScore>, std::string> graph_local_clustering_coefficient(
    const DirGraph& graph, const TypeScope& scope, const CallDeadline& deadline) {
  const auto guard = arena_begin_read(graph.backend);
  auto adjacency = adjacency_of(graph, scope, deadline);
  if (!adjacency) return std::unexpected(std::move(adjacency).error());
  std::vector<NodeScore> coefficients;
  coefficients.reserve(adjacency->nodes.size());
  for (std::size_t v = 0; v < adjacency->nodes.size(); ++v) {
    if (v % kTrianglesNodeStride == 0 && deadline_expired(deadline)) {
      return std::unexpected(call_timeout_error());
    }
    const auto k = static_cast<double>(adjacency->neighbours[v].size());
    double coefficient = 0.0;
    if (k > 1.0) {
      coefficient = 2.0 * static_cast<double>(neighbour_links(*adjacency, v)) / ((k - 1.0) * k);
    }
    coefficients.push_back({adjacency->nodes[v], coefficient});
  }
  return coefficients;
}

}  // namespace tarnel::engine::algorithms
