#include "engine/graph/algorithms/triangles.h"

#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <atomic>
#include <memory>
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

// Indices from the large-array allocator, left unset when made: the pass that fills them writes
// only as many as it keeps, and only their pages are touched.
class UnsetIndices {
 public:
  explicit UnsetIndices(std::size_t count)
      : count_(count), data_(LargeVectorAllocator<std::uint32_t>().allocate(count)) {}
  ~UnsetIndices() { LargeVectorAllocator<std::uint32_t>().deallocate(data_, count_); }
  UnsetIndices(const UnsetIndices&) = delete;
  UnsetIndices& operator=(const UnsetIndices&) = delete;

  [[nodiscard]] std::uint32_t* data() const { return data_; }

 private:
  std::size_t count_;
  std::uint32_t* data_;
};

// Each link oriented towards the end higher in (degree, local index) order: node v's sent links
// are `sent[offsets[v] .. offsets[v + 1])`.
struct OrientedLinks {
  explicit OrientedLinks(const ScopedAdjacency& adjacency)
      : offsets(adjacency.nodes.size() + 1), sent(adjacency.targets.size() + 1) {}

  LargeVector<std::uint64_t> offsets;
  // Room for every entry of the lists, and one more for the write after the last kept.
  UnsetIndices sent;
};

// One pass over the lists: a link is sent by the end that comes first in (degree, local index)
// order, both halves of that order in one integer compare.
void orient_links(const ScopedAdjacency& adjacency, OrientedLinks& oriented) {
  const std::size_t n = adjacency.nodes.size();
  const std::uint64_t* const offsets = adjacency.offsets.data();
  const std::uint32_t* const targets = adjacency.targets.data();
  LargeVector<std::uint32_t> degree(n);
  for (std::size_t v = 0; v < n; ++v) {
    degree[v] = static_cast<std::uint32_t>(offsets[v + 1] - offsets[v]);
  }
  std::uint32_t* const base = oriented.sent.data();
  std::uint32_t* at = base;
  for (std::size_t v = 0; v < n; ++v) {
    oriented.offsets[v] = static_cast<std::uint64_t>(at - base);
    const std::uint64_t own = (std::uint64_t{degree[v]} << 32) | v;
    for (std::uint64_t i = offsets[v]; i < offsets[v + 1]; ++i) {
      const std::uint32_t u = targets[i];
      // Written always and kept only when sent: whether a link is sent is a coin toss to the
      // processor.
      *at = u;
      at += ((std::uint64_t{degree[u]} << 32) | u) > own ? 1 : 0;
    }
  }
  oriented.offsets[n] = static_cast<std::uint64_t>(at - base);
}

// Closes the triangles of corners [begin, end) into `links`: each triangle is found once, from its
// lowest corner v, where a sent link u -> w of a node u that v sends to meets a mark of v.
// `mark` (n entries) holds corner indices from earlier calls or kOutOfScope.
void close_triangles(const OrientedLinks& oriented, std::size_t begin, std::size_t end,
                     std::uint64_t* links, std::uint32_t* mark) {
  const std::uint64_t* const offsets = oriented.offsets.data();
  const std::uint32_t* const sent = oriented.sent.data();
  for (std::size_t corner = begin; corner < end; ++corner) {
    const auto v = static_cast<std::uint32_t>(corner);
    const std::uint64_t first = offsets[v];
    const std::uint64_t last = offsets[v + 1];
    if (last - first < 2) continue;
    for (std::uint64_t i = first; i < last; ++i) mark[sent[i]] = v;
    std::uint64_t at_corner = 0;
    for (std::uint64_t i = first; i < last; ++i) {
      const std::uint32_t u = sent[i];
      // The lists are read at random places: the list of the node two ahead is found, and the
      // one of the next node fetched, while u's is read.
      if (i + 2 < last) __builtin_prefetch(offsets + sent[i + 2]);
      if (i + 1 < last) __builtin_prefetch(sent + offsets[sent[i + 1]]);
      std::uint64_t at_u = 0;
      const std::uint64_t u_last = offsets[u + 1];
      for (std::uint64_t j = offsets[u]; j < u_last; ++j) {
        // Without a branch: about a third of the links close a triangle, in no pattern the
        // processor could predict, so w's count is always written back, raised or not.
        const std::uint32_t w = sent[j];
        const std::uint64_t closes = mark[w] == v ? 1 : 0;
        at_u += closes;
        links[w] += closes;
      }
      links[u] += at_u;
      at_corner += at_u;
    }
    links[v] += at_corner;
  }
}

// Per scoped node, the links among its neighbours: the triangles it is a corner of. Oriented by
// (degree, local index), a corner never walks more than the links it sends: hubs, whose
// neighbours would otherwise be merged against each of theirs, send few.
Result<LargeVector<std::uint64_t>, std::string> links_per_node(const ScopedAdjacency& adjacency,
                                                               const CallDeadline& deadline) {
  const std::size_t n = adjacency.nodes.size();
  OrientedLinks oriented(adjacency);
  orient_links(adjacency, oriented);
  LargeVector<std::uint64_t> links(n, 0);
  // A pool of one thread would only move the pass to another thread, and give it arrays of its
  // own to add up.
  if (n < kTrianglesPoolThreshold || query_pool_size().value_or(1) <= 1) {
    LargeVector<std::uint32_t> mark(n, kOutOfScope);
    for (std::size_t begin = 0; begin < n; begin += kTrianglesNodeStride) {
      if (deadline_expired(deadline)) return std::unexpected(call_timeout_error());
      close_triangles(oriented, begin, std::min(n, begin + kTrianglesNodeStride), links.data(),
                      mark.data());
    }
    return links;
  }
  // On the pool each worker counts into its own array; the integer counts add up the same in
  // any order.
  struct Scratch {
    LargeVector<std::uint64_t> links;
    LargeVector<std::uint32_t> mark;
  };
  tbb::enumerable_thread_specific<Scratch> scratch([n] {
    return Scratch{LargeVector<std::uint64_t>(n, 0), LargeVector<std::uint32_t>(n, kOutOfScope)};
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
      close_triangles(oriented, begin, end, own.links.data(), own.mark.data());
    });
  });
  if (stop.load()) return std::unexpected(call_timeout_error());
  for (const Scratch& own : scratch) {
    for (std::size_t v = 0; v < n; ++v) links[v] += own.links[v];
  }
  return links;
}

// The lists kept with the graph for the scope (as k-core's, which read the same lists), or built
// and kept: the counts read each list whole, in any order.
Result<std::shared_ptr<const ScanOrderAdjacency>, std::string> adjacency_of(
    const DirGraph& graph, const TypeScope& scope, const CallDeadline& deadline) {
  const ConnectionTypeKeys* keys = scope.connection_types ? &*scope.connection_types : nullptr;
  return kept_scan_order_adjacency(
      graph, collect_type_scope_node_list(graph, scope.node_types, keys), keys, deadline);
}

}  // namespace

Result<TriangleCount, std::string> graph_triangle_count(const DirGraph& graph,
                                                        const TypeScope& scope,
                                                        const CallDeadline& deadline) {
  const auto guard = arena_begin_read(graph.backend);
  auto adjacency = adjacency_of(graph, scope, deadline);
  if (!adjacency) return std::unexpected(std::move(adjacency).error());
  const ScopedAdjacency& lists = (*adjacency)->walked;
  auto links = links_per_node(lists, deadline);
  if (!links) return std::unexpected(std::move(links).error());
  std::uint64_t closed = 0;
  std::uint64_t wedges = 0;
  for (std::size_t v = 0; v < lists.nodes.size(); ++v) {
    const std::uint64_t f = lists.neighbours(static_cast<std::uint32_t>(v)).size();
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

Result<LargeVector<NodeScore>, std::string> graph_local_clustering_coefficient(
    const DirGraph& graph, const TypeScope& scope, const CallDeadline& deadline) {
  const auto guard = arena_begin_read(graph.backend);
  auto adjacency = adjacency_of(graph, scope, deadline);
  if (!adjacency) return std::unexpected(std::move(adjacency).error());
  const ScopedAdjacency& lists = (*adjacency)->walked;
  auto links = links_per_node(lists, deadline);
  if (!links) return std::unexpected(std::move(links).error());
  LargeVector<NodeScore> coefficients;
  coefficients.reserve(lists.nodes.size());
  for (std::size_t v = 0; v < lists.nodes.size(); ++v) {
    const auto k = static_cast<double>(lists.neighbours(static_cast<std::uint32_t>(v)).size());
    double coefficient = 0.0;
    if (k > 1.0) coefficient = 2.0 * static_cast<double>((*links)[v]) / ((k - 1.0) * k);
    coefficients.push_back({lists.nodes[v], coefficient});
  }
  return coefficients;
}

}  // namespace tarnel::engine::algorithms
