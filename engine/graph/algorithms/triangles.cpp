#include "engine/graph/algorithms/triangles.h"

#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/scoped_adjacency.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/query_pool.h"

namespace tarnel::engine::algorithms {
namespace {

constexpr std::size_t kTrianglesNodeStride = 65536;
// From this many scoped nodes the triangles are closed on the query pool, in ranges of
// `kTrianglesPoolGrain` corners, each range first testing the deadline.
constexpr std::size_t kTrianglesPoolThreshold = 4096;
constexpr std::size_t kTrianglesPoolGrain = 1024;

// Per scoped node, the links among its neighbours: the triangles it is a corner of. Each link is
// oriented towards the end higher in (degree, local index) order, so every triangle is found once,
// from its lowest corner, and a corner never walks more than the links it sends: hubs, whose
// neighbours would otherwise be merged against each of theirs, send few. A node's sent links are
// marked with its index; a triangle closes where a sent link of a marked node meets a mark.
Result<std::vector<std::uint64_t>, std::string> links_per_node(const ScopedAdjacency& adjacency,
                                                               const CallDeadline& deadline) {
  const std::size_t n = adjacency.nodes.size();
  const auto sends_to = [&adjacency](std::uint32_t v, std::uint32_t u) {
    const std::size_t dv = adjacency.neighbours(v).size();
    const std::size_t du = adjacency.neighbours(u).size();
    return dv < du || (dv == du && v < u);
  };
  std::vector<std::uint64_t> offsets(n + 1, 0);
  for (std::uint32_t v = 0; v < n; ++v) {
    for (const std::uint32_t u : adjacency.neighbours(v)) offsets[v + 1] += sends_to(v, u) ? 1 : 0;
  }
  for (std::size_t v = 0; v < n; ++v) offsets[v + 1] += offsets[v];
  std::vector<std::uint32_t> sent(offsets[n]);
  for (std::uint32_t v = 0; v < n; ++v) {
    std::uint64_t at = offsets[v];
    for (const std::uint32_t u : adjacency.neighbours(v)) {
      if (sends_to(v, u)) sent[at++] = u;
    }
  }

  // Closes the triangles of corners [begin, end) into `links`; `mark` (n entries) is the
  // caller's own, holding corner indices from earlier calls or kOutOfScope.
  const auto close = [&offsets, &sent](std::size_t begin, std::size_t end,
                                       std::vector<std::uint64_t>& links,
                                       std::vector<std::uint32_t>& mark) {
    for (std::size_t corner = begin; corner < end; ++corner) {
      const auto v = static_cast<std::uint32_t>(corner);
      const std::uint64_t first = offsets[v];
      const std::uint64_t last = offsets[v + 1];
      if (last - first < 2) continue;
      for (std::uint64_t i = first; i < last; ++i) mark[sent[i]] = v;
      for (std::uint64_t i = first; i < last; ++i) {
        const std::uint32_t u = sent[i];
        for (std::uint64_t j = offsets[u]; j < offsets[u + 1]; ++j) {
          const std::uint32_t w = sent[j];
          if (mark[w] != v) continue;
          ++links[v];
          ++links[u];
          ++links[w];
        }
      }
    }
  };

  std::vector<std::uint64_t> links(n, 0);
  if (n < kTrianglesPoolThreshold) {
    std::vector<std::uint32_t> mark(n, kOutOfScope);
    for (std::size_t begin = 0; begin < n; begin += kTrianglesNodeStride) {
      if (deadline_expired(deadline)) return std::unexpected(call_timeout_error());
      close(begin, std::min(n, begin + kTrianglesNodeStride), links, mark);
    }
    return links;
  }
  // On the pool each worker counts into its own array; the integer counts add up the same in
  // any order.
  struct Scratch {
    std::vector<std::uint64_t> links;
    std::vector<std::uint32_t> mark;
  };
  tbb::enumerable_thread_specific<Scratch> scratch([n] {
    return Scratch{std::vector<std::uint64_t>(n, 0), std::vector<std::uint32_t>(n, kOutOfScope)};
  });
  std::atomic<bool> stop = false;
  run_on_query_pool([&] {
    parallel_ranges(n, kTrianglesPoolGrain, stop, [&](std::size_t begin, std::size_t end) {
      if (stop.load(std::memory_order_relaxed)) return;
      if (deadline_expired(deadline)) {
        stop.store(true, std::memory_order_relaxed);
        return;
      }
      Scratch& own = scratch.local();
      close(begin, end, own.links, own.mark);
    });
  });
  if (stop.load()) return std::unexpected(call_timeout_error());
  for (const Scratch& own : scratch) {
    for (std::size_t v = 0; v < n; ++v) links[v] += own.links[v];
  }
  return links;
}

Result<ScopedAdjacency, std::string> adjacency_of(const DirGraph& graph, const TypeScope& scope,
                                                  const CallDeadline& deadline) {
  const ConnectionTypeKeys* keys = scope.connection_types ? &*scope.connection_types : nullptr;
  return build_scoped_adjacency(graph, collect_type_scope_node_list(graph, scope.node_types, keys),
                                keys, deadline);
}

}  // namespace

Result<TriangleCount, std::string> graph_triangle_count(const DirGraph& graph,
                                                        const TypeScope& scope,
                                                        const CallDeadline& deadline) {
  const auto guard = arena_begin_read(graph.backend);
  auto adjacency = adjacency_of(graph, scope, deadline);
  if (!adjacency) return std::unexpected(std::move(adjacency).error());
  auto links = links_per_node(*adjacency, deadline);
  if (!links) return std::unexpected(std::move(links).error());
  std::uint64_t closed = 0;
  std::uint64_t wedges = 0;
  for (std::size_t v = 0; v < adjacency->nodes.size(); ++v) {
    const std::uint64_t f = adjacency->neighbours(static_cast<std::uint32_t>(v)).size();
    if (f < 2) continue;
    wedges += f * (f - 1) / 2;
    closed += (*links)[v];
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
  auto links = links_per_node(*adjacency, deadline);
  if (!links) return std::unexpected(std::move(links).error());
  std::vector<NodeScore> coefficients;
  coefficients.reserve(adjacency->nodes.size());
  for (std::size_t v = 0; v < adjacency->nodes.size(); ++v) {
    const auto k = static_cast<double>(adjacency->neighbours(static_cast<std::uint32_t>(v)).size());
    double coefficient = 0.0;
    if (k > 1.0) coefficient = 2.0 * static_cast<double>((*links)[v]) / ((k - 1.0) * k);
    coefficients.push_back({adjacency->nodes[v], coefficient});
  }
  return coefficients;
}

}  // namespace tarnel::engine::algorithms
