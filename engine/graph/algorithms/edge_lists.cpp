#include "engine/graph/algorithms/edge_lists.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/stored_edges_ahead.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/query_pool.h"
#include "engine/graph/storage/backend/backend_counts.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"

namespace tarnel::engine::algorithms {

namespace {

// Fewer edge indexes than this per range cost more in handing out than they save.
constexpr std::uint64_t kEdgeListRangeEdges = std::uint64_t{1} << 16;
// The nodes per task of the per-node sums.
constexpr std::size_t kEdgeListNodeGrain = 8192;
// The kept edges sized for per range at most; more grow as they come.
constexpr std::uint64_t kEdgeListMostReserved = std::uint64_t{1} << 24;

// A kept edge (local source, local target). Made without values, so that an array of them is
// sized up front without writing it: the walk then stores each edge with no check of its own
// beyond the array's end.
struct KeptEdge {
  KeptEdge() {}  // NOLINT(modernize-use-equals-default): leaves the fields unset on purpose
  KeptEdge(std::uint32_t u, std::uint32_t v) : source(u), target(v) {}
  std::uint32_t source;
  std::uint32_t target;
};
using KeptEdges = LargeVector<KeptEdge>;

// Twice the room for kept edges, once a walk has filled what it was given.
[[gnu::noinline]] void grow_kept_edges(KeptEdges& kept) {
  kept.resize(std::max<std::size_t>(kept.size() * 2, 1024));
}

// One range's walk: its kept edges (local source, local target) in walk order, and per node the
// entries it adds to the node's list and the kept edges it sees leave the node. After the sums,
// `counts[v]` is the position, within v's list, of the range's first entry there. The counts of
// all ranges lie in one block (`RangeCounts`): one mapping for all, not one per range.
struct RangeScan {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  KeptEdges kept;
  std::uint32_t* counts = nullptr;
  std::uint32_t* out = nullptr;  // null when the out-degrees are not asked for
};

// Walks edge indexes [begin, end) into `kept` (sized to the edges expected, entries unset; cut to
// the edges kept at the end), `counts` (per node, the entries it adds to the
// node's list) and `out` (when not null, per node, the kept edges leaving it); false when the
// deadline stopped it.
template <EdgeListSides kSides, class Count>
bool walk_edge_range(const DirGraph& graph, const EdgeListsRequest& request,
                     const CallDeadline& deadline, std::uint64_t begin, std::uint64_t end,
                     Count* counts, std::uint32_t* out, KeptEdges& kept) {
  const std::span<const std::uint32_t> local = request.local;
  const ConnectionTypeKeys* keys = request.keys;
  std::size_t placed = 0;
  std::uint64_t visited = 0;
  bool stopped = false;
  backend_live_edges_in(
      graph.backend, begin, end,
      [&](std::uint32_t source, std::uint32_t target, InternedKey type)
          __attribute__((always_inline)) {
            if (++visited % kEdgeScanStride == 0 && deadline_expired(deadline)) {
              stopped = true;
              return false;
            }
            if (!connection_type_in(keys, type)) return true;
            const std::uint32_t u = local_index_of(local, source);
            const std::uint32_t v = local_index_of(local, target);
            if (u == kOutOfScope || v == kOutOfScope) return true;
            if constexpr (kSides == EdgeListSides::BothEnds) {
              if (u == v) return true;
              ++counts[u];
            }
            ++counts[v];
            if (out != nullptr) ++out[u];
            if (placed == kept.size()) grow_kept_edges(kept);
            kept[placed++] = KeptEdge(u, v);
            return true;
          });
  kept.resize(placed);
  return !stopped;
}

// Places kept edges: the next entry for v goes to `at[v]`, past offsets[v] when `kPastOffsets`
// (a range's own position within v's list), else as it is (a position in `entries`).
template <EdgeListSides kSides, bool kPastOffsets, class Position>
void place_kept_edges(const KeptEdges& kept, Position* at, EdgeLists& lists) {
  const std::uint64_t* offsets = lists.offsets.data();
  std::uint32_t* entries = lists.entries.data();
  const auto slot = [&](std::uint32_t v) -> std::uint64_t {
    if constexpr (kPastOffsets) {
      return offsets[v] + at[v]++;
    } else {
      return at[v]++;
    }
  };
  for (const KeptEdge& edge : kept) {
    entries[slot(edge.target)] = edge.source;
    if constexpr (kSides == EdgeListSides::BothEnds) entries[slot(edge.source)] = edge.target;
  }
}

// For nodes [begin, end): the list lengths into `offsets[v + 1]`, the out-degrees summed, and each
// range's count turned into its first position.
void sum_range_counts(std::vector<RangeScan>& scans, EdgeLists& lists, std::size_t begin,
                      std::size_t end) {
  for (std::size_t v = begin; v < end; ++v) {
    std::uint64_t length = 0;
    std::uint32_t out = 0;
    for (RangeScan& scan : scans) {
      const std::uint32_t count = scan.counts[v];
      scan.counts[v] = static_cast<std::uint32_t>(length);
      length += count;
      if (scan.out != nullptr) out += scan.out[v];
    }
    lists.offsets[v + 1] = length;
    if (!lists.out_degree.empty()) lists.out_degree[v] = out;
  }
}

// The whole walk on the calling thread.
template <EdgeListSides kSides>
std::optional<EdgeLists> build_edge_lists_alone(const DirGraph& graph,
                                                const EdgeListsRequest& request,
                                                const CallDeadline& deadline) {
  const std::size_t n = request.nodes;
  EdgeLists lists;
  if (request.out_degrees) lists.out_degree.assign(n, 0);
  // 32-bit counts, then positions within each list: half what 64-bit offsets would take in the
  // cache while the walk and the placing touch them at random.
  LargeVector<std::uint32_t> counts(n, 0);
  KeptEdges kept;
  kept.resize(
      static_cast<std::size_t>(std::min(backend_edge_count(graph.backend), kEdgeListMostReserved)));
  if (!walk_edge_range<kSides>(graph, request, deadline, 0, backend_edge_walk_bound(graph.backend),
                               counts.data(),
                               request.out_degrees ? lists.out_degree.data() : nullptr, kept)) {
    return std::nullopt;
  }
  lists.offsets.assign(n + 1, 0);
  for (std::size_t v = 0; v < n; ++v) lists.offsets[v + 1] = lists.offsets[v] + counts[v];
  std::ranges::fill(counts, 0);
  lists.entries.resize(lists.offsets[n]);
  place_kept_edges<kSides, true>(kept, counts.data(), lists);
  return lists;
}

template <EdgeListSides kSides>
std::optional<EdgeLists> build_edge_lists_with(const DirGraph& graph,
                                               const EdgeListsRequest& request,
                                               const CallDeadline& deadline) {
  const std::uint64_t bound = backend_edge_walk_bound(graph.backend);
  std::uint64_t ranges = 1;
  if (request.pooled) {
    const std::uint64_t threads =
        request.ranges != 0 ? request.ranges : query_pool_size().value_or(1);
    const std::uint64_t fewest_edges = request.ranges != 0 ? 1 : kEdgeListRangeEdges;
    ranges =
        std::clamp<std::uint64_t>(bound / fewest_edges, 1, std::max<std::uint64_t>(threads, 1));
  }
  if (ranges == 1) return build_edge_lists_alone<kSides>(graph, request, deadline);

  const std::size_t n = request.nodes;
  const std::uint64_t live = backend_edge_count(graph.backend);
  std::vector<RangeScan> scans(ranges);
  LargeVector<std::uint32_t> range_counts(n * ranges * (request.out_degrees ? 2 : 1), 0);
  for (std::uint64_t r = 0; r < ranges; ++r) {
    RangeScan& scan = scans[r];
    scan.begin = bound * r / ranges;
    scan.end = bound * (r + 1) / ranges;
    scan.kept.resize(
        static_cast<std::size_t>(std::min({scan.end - scan.begin, live, kEdgeListMostReserved})));
    scan.counts = range_counts.data() + n * r;
    if (request.out_degrees) scan.out = range_counts.data() + n * (ranges + r);
  }

  std::atomic<bool> stop{false};
  run_on_query_pool([&] {
    parallel_ranges(ranges, 1, stop, [&](std::size_t first, std::size_t last) {
      for (std::size_t r = first; r < last; ++r) {
        RangeScan& scan = scans[r];
        if (!walk_edge_range<kSides>(graph, request, deadline, scan.begin, scan.end, scan.counts,
                                     scan.out, scan.kept)) {
          stop.store(true, std::memory_order_relaxed);
        }
      }
    });
  });
  if (stop.load(std::memory_order_relaxed)) return std::nullopt;

  std::uint64_t total = 0;
  for (const RangeScan& scan : scans) total += scan.kept.size();
  if (kSides == EdgeListSides::BothEnds) total *= 2;
  EdgeLists lists;
  lists.offsets.assign(n + 1, 0);
  if (request.out_degrees) lists.out_degree.resize(n);
  lists.entries.resize(total);
  run_on_query_pool([&] {
    parallel_ranges(n, kEdgeListNodeGrain, stop, [&](std::size_t begin, std::size_t end) {
      sum_range_counts(scans, lists, begin, end);
    });
    for (std::size_t v = 0; v < n; ++v) lists.offsets[v + 1] += lists.offsets[v];
    parallel_ranges(ranges, 1, stop, [&](std::size_t first, std::size_t last) {
      for (std::size_t r = first; r < last; ++r) {
        place_kept_edges<kSides, true>(scans[r].kept, scans[r].counts, lists);
      }
    });
  });
  return lists;
}

}  // namespace

std::optional<EdgeLists> build_edge_lists(const DirGraph& graph, const EdgeListsRequest& request,
                                          const CallDeadline& deadline) {
  map_stored_edges_ahead(graph);
  if (request.sides == EdgeListSides::BothEnds) {
    return build_edge_lists_with<EdgeListSides::BothEnds>(graph, request, deadline);
  }
  return build_edge_lists_with<EdgeListSides::Incoming>(graph, request, deadline);
}

}  // namespace tarnel::engine::algorithms
