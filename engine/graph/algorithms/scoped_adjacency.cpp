#include "engine/graph/algorithms/scoped_adjacency.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "engine/graph/algorithms/adjacency_memo.h"
#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/edge_lists.h"
#include "engine/graph/algorithms/stored_in_lists.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/query_pool.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"

namespace tarnel::engine::algorithms {

namespace {

constexpr std::size_t kAdjacencyPoolThreshold = 4096;
constexpr std::size_t kAdjacencySortGrain = 1024;

// Sorts each list in place and makes its entries unique, leaving its length in `length`.
void sort_adjacency_lists(ScopedAdjacency& adjacency, LargeVector<std::uint64_t>& length,
                          std::size_t begin, std::size_t end) {
  for (std::size_t v = begin; v < end; ++v) {
    std::uint32_t* first = adjacency.targets.data() + adjacency.offsets[v];
    std::uint32_t* last = adjacency.targets.data() + adjacency.offsets[v + 1];
    std::sort(first, last);
    length[v] = static_cast<std::uint64_t>(std::unique(first, last) - first);
  }
}

// Keeps the first of each list's repeated entries where it lies, for the lists [begin, end),
// leaving their lengths in `length`: a mark per node (`kept_by`, over all nodes) remembers the
// list that last kept it.
void unique_adjacency_lists(ScopedAdjacency& adjacency, LargeVector<std::uint64_t>& length,
                            LargeVector<std::uint32_t>& kept_by, std::size_t begin,
                            std::size_t end) {
  for (std::size_t v = begin; v < end; ++v) {
    std::uint32_t* first = adjacency.targets.data() + adjacency.offsets[v];
    std::uint32_t* last = adjacency.targets.data() + adjacency.offsets[v + 1];
    std::uint32_t* out = first;
    for (const std::uint32_t* at = first; at != last; ++at) {
      if (kept_by[*at] == v) continue;
      kept_by[*at] = static_cast<std::uint32_t>(v);
      *out++ = *at;
    }
    length[v] = static_cast<std::uint64_t>(out - first);
  }
}

// Copies the kept part of the lists [begin, end) to their places in `packed`.
void pack_adjacency_lists(const LargeVector<std::uint64_t>& offsets,
                          const LargeVector<std::uint64_t>& length,
                          const LargeVector<std::uint32_t>& targets,
                          const LargeVector<std::uint64_t>& packed_offsets,
                          LargeVector<std::uint32_t>& packed, std::size_t begin, std::size_t end) {
  for (std::size_t v = begin; v < end; ++v) {
    const auto from = targets.begin() + static_cast<std::ptrdiff_t>(offsets[v]);
    std::copy(from, from + static_cast<std::ptrdiff_t>(length[v]),
              packed.begin() + static_cast<std::ptrdiff_t>(packed_offsets[v]));
  }
}

// Whether the lists of `n` nodes are worked on by more than one thread of the pool.
bool on_many_threads(std::size_t n) {
  return n >= kAdjacencyPoolThreshold && query_pool_size().value_or(1) > 1;
}

// The walk's lists, repeats and all, in `adjacency`.
Status<std::string> walk_adjacency(const DirGraph& graph, const ConnectionTypeKeys* keys,
                                   const CallDeadline& deadline, ScopedAdjacency& adjacency) {
  const LargeVector<std::uint32_t> local = local_index_map(graph, adjacency.nodes);
  EdgeListsRequest request;
  request.local = local;
  request.nodes = adjacency.nodes.size();
  request.keys = keys;
  request.sides = EdgeListSides::BothEnds;
  request.pooled = adjacency.nodes.size() >= kAdjacencyPoolThreshold;
  std::optional<EdgeLists> links = build_edge_lists(graph, request, deadline);
  if (!links) return std::unexpected(call_timeout_error());
  adjacency.offsets = std::move(links->offsets);
  adjacency.targets = std::move(links->entries);
  return {};
}

// Moves each list's first `length` entries together: in place on one thread, into a new array
// on many (in place, one range's lists would overwrite lists another thread has yet to read).
void pack_adjacency(ScopedAdjacency& adjacency, const LargeVector<std::uint64_t>& length) {
  const std::size_t n = length.size();
  if (on_many_threads(n)) {
    LargeVector<std::uint64_t> packed_offsets(n + 1, 0);
    for (std::size_t v = 0; v < n; ++v) packed_offsets[v + 1] = packed_offsets[v] + length[v];
    LargeVector<std::uint32_t> packed(packed_offsets[n]);
    run_on_query_pool([&] {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, kAdjacencySortGrain),
                        [&](const tbb::blocked_range<std::size_t>& range) {
                          pack_adjacency_lists(adjacency.offsets, length, adjacency.targets,
                                               packed_offsets, packed, range.begin(), range.end());
                        });
    });
    adjacency.offsets = std::move(packed_offsets);
    adjacency.targets = std::move(packed);
    return;
  }
  std::uint64_t at = 0;
  for (std::size_t v = 0; v < n; ++v) {
    const std::uint64_t begin = adjacency.offsets[v];
    if (begin != at) {
      std::copy(adjacency.targets.begin() + static_cast<std::ptrdiff_t>(begin),
                adjacency.targets.begin() + static_cast<std::ptrdiff_t>(begin + length[v]),
                adjacency.targets.begin() + static_cast<std::ptrdiff_t>(at));
    }
    adjacency.offsets[v] = at;
    at += length[v];
  }
  adjacency.offsets[n] = at;
  adjacency.targets.resize(at);
}

// The lists from a disk graph's stored in-lists (stored_in_lists.h) where they qualify: each kept
// edge u→v that is no self-loop lists u at v and v at u, as the walk's do, in another order; then
// each list is made unique where it lies. False, with `lists` untouched, where they do not.
bool stored_scan_order_adjacency(const DirGraph& graph, const ConnectionTypeKeys* keys,
                                 ScanOrderAdjacency& lists) {
  const LargeVector<std::uint32_t>& nodes = lists.walked.nodes;
  const std::size_t n = nodes.size();
  const LargeVector<std::uint32_t> local = local_index_map(graph, nodes);
  std::optional<EdgeLists> in =
      stored_in_lists(graph, local, nodes, keys, n >= kAdjacencyPoolThreshold);
  if (!in) return false;
  // Room for every in-entry and every out-edge of a node (a self-loop's room is left unused).
  LargeVector<std::uint64_t> offsets(n + 1);
  offsets[0] = 0;
  for (std::size_t v = 0; v < n; ++v) {
    offsets[v + 1] = offsets[v] + (in->offsets[v + 1] - in->offsets[v]) + in->out_degree[v];
  }
  LargeVector<std::uint32_t> targets(offsets[n]);
  LargeVector<std::uint64_t> next(offsets.begin(), offsets.end() - 1);
  for (std::size_t v = 0; v < n; ++v) {
    const auto self = static_cast<std::uint32_t>(v);
    for (std::uint64_t at = in->offsets[v]; at < in->offsets[v + 1]; ++at) {
      const std::uint32_t u = in->entries[at];
      if (u == self) continue;
      targets[next[v]++] = u;
      targets[next[u]++] = self;
    }
  }
  in.reset();
  // Each list made unique where it lies; the lengths take the place of the next free places.
  LargeVector<std::uint32_t> kept_by(n, kOutOfScope);
  for (std::size_t v = 0; v < n; ++v) {
    std::uint32_t* const first = targets.data() + offsets[v];
    std::uint32_t* const last = targets.data() + next[v];
    std::uint32_t* out = first;
    for (const std::uint32_t* at = first; at != last; ++at) {
      if (kept_by[*at] == v) continue;
      kept_by[*at] = static_cast<std::uint32_t>(v);
      *out++ = *at;
    }
    next[v] = static_cast<std::uint64_t>(out - first);
  }
  lists.walked.offsets = std::move(offsets);
  lists.walked.targets = std::move(targets);
  lists.lengths = std::move(next);
  return true;
}

}  // namespace

Result<ScanOrderAdjacency, std::string> build_scan_order_adjacency(const DirGraph& graph,
                                                                   LargeVector<std::uint32_t> nodes,
                                                                   const ConnectionTypeKeys* keys,
                                                                   const CallDeadline& deadline) {
  ScanOrderAdjacency lists;
  lists.walked.nodes = std::move(nodes);
  if (auto walked = walk_adjacency(graph, keys, deadline, lists.walked); !walked) {
    return std::unexpected(std::move(walked).error());
  }
  const std::size_t n = lists.walked.nodes.size();
  lists.lengths.assign(n, 0);
  // Each list is made unique where it lies, so the lists' threads never meet.
  if (on_many_threads(n)) {
    run_on_query_pool([&] {
      // One mark array per thread, over every node.
      tbb::enumerable_thread_specific<LargeVector<std::uint32_t>> marks(
          [n] { return LargeVector<std::uint32_t>(n, kOutOfScope); });
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, kAdjacencySortGrain),
                        [&](const tbb::blocked_range<std::size_t>& range) {
                          unique_adjacency_lists(lists.walked, lists.lengths, marks.local(),
                                                 range.begin(), range.end());
                        });
    });
  } else {
    LargeVector<std::uint32_t> kept_by(n, kOutOfScope);
    unique_adjacency_lists(lists.walked, lists.lengths, kept_by, 0, n);
  }
  return lists;
}

Result<std::shared_ptr<const ScanOrderAdjacency>, std::string> kept_scan_order_adjacency(
    const DirGraph& graph, LargeVector<std::uint32_t> nodes, const ConnectionTypeKeys* keys,
    const CallDeadline& deadline) {
  AdjacencyMemoKey key{AdjacencyKind::ScanOrderNeighbours, nodes,
                       keys != nullptr ? std::optional<ConnectionTypeKeys>(*keys) : std::nullopt};
  if (auto kept = adjacency_memo_find<ScanOrderAdjacency>(graph, key)) return kept;
  ScanOrderAdjacency stored;
  stored.walked.nodes = std::move(nodes);
  std::shared_ptr<const ScanOrderAdjacency> made;
  if (stored_scan_order_adjacency(graph, keys, stored)) {
    made = std::make_shared<const ScanOrderAdjacency>(std::move(stored));
  } else {
    auto built = build_scan_order_adjacency(graph, std::move(stored.walked.nodes), keys, deadline);
    if (!built) return std::unexpected(std::move(built).error());
    made = std::make_shared<const ScanOrderAdjacency>(std::move(*built));
  }
  const std::uint64_t bytes =
      vector_bytes(made->walked.nodes) + vector_bytes(made->walked.offsets) +
      vector_bytes(made->walked.targets) + vector_bytes(made->lengths) + vector_bytes(key.nodes);
  adjacency_memo_keep(graph, std::move(key), made, bytes);
  return made;
}

Result<ScopedAdjacency, std::string> build_scoped_adjacency(const DirGraph& graph,
                                                            LargeVector<std::uint32_t> nodes,
                                                            const ConnectionTypeKeys* keys,
                                                            const CallDeadline& deadline,
                                                            NeighbourOrder order) {
  if (order == NeighbourOrder::Scan) {
    auto lists = build_scan_order_adjacency(graph, std::move(nodes), keys, deadline);
    if (!lists) return std::unexpected(std::move(lists).error());
    pack_adjacency(lists->walked, lists->lengths);
    return std::move(lists->walked);
  }
  ScopedAdjacency adjacency;
  adjacency.nodes = std::move(nodes);
  if (auto walked = walk_adjacency(graph, keys, deadline, adjacency); !walked) {
    return std::unexpected(std::move(walked).error());
  }
  // Each list sorted and made unique where it lies, then the lists moved together.
  const std::size_t n = adjacency.nodes.size();
  LargeVector<std::uint64_t> length(n, 0);
  if (n >= kAdjacencyPoolThreshold) {
    run_on_query_pool([&] {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, kAdjacencySortGrain),
                        [&](const tbb::blocked_range<std::size_t>& range) {
                          sort_adjacency_lists(adjacency, length, range.begin(), range.end());
                        });
    });
  } else {
    sort_adjacency_lists(adjacency, length, 0, n);
  }
  pack_adjacency(adjacency, length);
  return adjacency;
}

ScopedNeighbours scoped_neighbours_new(const DirGraph& graph, std::vector<std::uint32_t> nodes,
                                       std::optional<ConnectionTypeKeys> keys) {
  ScopedNeighbours scoped;
  scoped.graph = &graph;
  scoped.local = local_index_map(graph, nodes);
  scoped.nodes = std::move(nodes);
  scoped.keys = std::move(keys);
  return scoped;
}

void scoped_neighbours_of(const ScopedNeighbours& scoped, std::uint32_t local,
                          std::vector<std::uint32_t>& out) {
  out.clear();
  const GraphBackend& backend = scoped.graph->backend;
  const std::uint32_t node = scoped.nodes[local];
  const auto keep = [&](std::uint32_t other) {
    const std::uint32_t mapped = local_index_of(scoped.local, other);
    if (mapped != kOutOfScope && mapped != local) out.push_back(mapped);
  };
  for (const Direction dir : {Direction::Outgoing, Direction::Incoming}) {
    if (scoped.keys) {
      NodeEdgeCursor cursor = backend_node_edges(backend, node, dir);
      while (const auto step = cursor.next()) {
        if (!connection_type_in(&*scoped.keys, InternedKey(step->edge.connection_type))) continue;
        keep(dir == Direction::Outgoing ? step->edge.target : step->edge.source);
      }
    } else {
      for (const std::uint32_t other : storage_edges_collect(backend, node, dir, std::nullopt)) {
        keep(other);
      }
    }
  }
  sort_unique_neighbours(out);
}

}  // namespace tarnel::engine::algorithms
