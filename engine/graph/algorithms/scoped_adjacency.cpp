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

// Moves each list's first `length` entries together, in place.
void pack_in_place(ScopedAdjacency& adjacency, const LargeVector<std::uint64_t>& length) {
  const std::size_t n = length.size();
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

// Moves each list's first `length` entries together: in place on one thread, into a new array
// on many (in place, one range's lists would overwrite lists another thread has yet to read).
void pack_adjacency(ScopedAdjacency& adjacency, const LargeVector<std::uint64_t>& length) {
  const std::size_t n = length.size();
  if (!on_many_threads(n)) {
    pack_in_place(adjacency, length);
    return;
  }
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
}

// Makes each list of `adjacency` unique, keeping the first of its repeated entries and dropping
// the list's own node, and moves the lists together, in one pass: a list is never moved up, so
// none is overwritten before it is read. A mark per node (`kept_by`, of any content, one word per
// node) remembers the list that last kept it (or, for its own list, that it is not to be kept).
void unique_packed(ScopedAdjacency& adjacency, std::span<std::uint32_t> kept_by) {
  const std::size_t n = adjacency.offsets.size() - 1;
  std::uint32_t* const targets = adjacency.targets.data();
  std::ranges::fill(kept_by, kOutOfScope);
  std::uint64_t begin = adjacency.offsets[0];
  std::uint64_t at = 0;
  for (std::size_t v = 0; v < n; ++v) {
    const auto self = static_cast<std::uint32_t>(v);
    const std::uint64_t end = adjacency.offsets[v + 1];
    adjacency.offsets[v] = at;
    kept_by[v] = self;
    for (std::uint64_t i = begin; i < end; ++i) {
      const std::uint32_t u = targets[i];
      if (kept_by[u] == self) continue;
      kept_by[u] = self;
      targets[at++] = u;
    }
    begin = end;
  }
  adjacency.offsets[n] = at;
  adjacency.targets.resize(at);
}

// The lists from a disk graph's stored in-lists where they qualify (stored_in_lists.h): each
// in-entry u at v lists u at v and v at u, as the walk's lists do, in another order, and each list
// is then made unique (a self-loop's two entries in its node's own list dropped too). False, with
// `adjacency` untouched, where they do not qualify or the lists would hold 2^32 entries or more.
bool stored_scan_order_adjacency(const DirGraph& graph, const ConnectionTypeKeys* keys,
                                 ScopedAdjacency& adjacency) {
  const LargeVector<std::uint32_t>& nodes = adjacency.nodes;
  const std::size_t n = nodes.size();
  std::optional<EdgeLists> in;
  {
    const LargeVector<std::uint32_t> local = local_index_map(graph, nodes);
    in = stored_in_lists(graph, local, nodes, keys, n >= kAdjacencyPoolThreshold);
  }
  if (!in) return false;
  // A node's room: its in-entries and the entries it is the peer of (its out-degree).
  std::uint64_t total = 0;
  for (std::size_t v = 0; v < n; ++v) {
    total += (in->offsets[v + 1] - in->offsets[v]) + in->out_degree[v];
  }
  if (total > 0xFFFFFFFFu) return false;
  // No new array but the lists': a node's out-degree word takes the first place of its list,
  // then the next free place as the list is filled, and so, once the list is full, the first
  // place of the next list; the in-lists' offsets, read up to then, take those, and the
  // out-degree words the marks of the unique pass.
  std::uint32_t* const place = in->out_degree.data();
  std::uint32_t first = 0;
  for (std::size_t v = 0; v < n; ++v) {
    const auto room = static_cast<std::uint32_t>(in->offsets[v + 1] - in->offsets[v]) + place[v];
    place[v] = first;
    first += room;
  }
  LargeVector<std::uint32_t> targets(total);
  std::uint32_t* const entries = targets.data();
  const std::uint32_t* const peers = in->entries.data();
  for (std::size_t v = 0; v < n; ++v) {
    const auto self = static_cast<std::uint32_t>(v);
    for (std::uint64_t at = in->offsets[v]; at < in->offsets[v + 1]; ++at) {
      const std::uint32_t u = peers[at];
      entries[place[v]++] = u;
      entries[place[u]++] = self;
    }
  }
  for (std::size_t v = 0; v < n; ++v) in->offsets[v + 1] = place[v];
  in->offsets[0] = 0;
  adjacency.offsets = std::move(in->offsets);
  adjacency.targets = std::move(targets);
  unique_packed(adjacency, in->out_degree);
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
  if (!on_many_threads(n)) {
    LargeVector<std::uint32_t> kept_by(n);
    unique_packed(lists.walked, kept_by);
    return lists;
  }
  // Each list is made unique where it lies, so the lists' threads never meet; then the lists are
  // moved together in place (a new array would be one more of the call's fresh pages).
  LargeVector<std::uint64_t> length(n, 0);
  run_on_query_pool([&] {
    // One mark array per thread, over every node.
    tbb::enumerable_thread_specific<LargeVector<std::uint32_t>> marks(
        [n] { return LargeVector<std::uint32_t>(n, kOutOfScope); });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, kAdjacencySortGrain),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        unique_adjacency_lists(lists.walked, length, marks.local(), range.begin(),
                                               range.end());
                      });
  });
  pack_in_place(lists.walked, length);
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
  if (stored_scan_order_adjacency(graph, keys, stored.walked)) {
    made = std::make_shared<const ScanOrderAdjacency>(std::move(stored));
  } else {
    auto built = build_scan_order_adjacency(graph, std::move(stored.walked.nodes), keys, deadline);
    if (!built) return std::unexpected(std::move(built).error());
    made = std::make_shared<const ScanOrderAdjacency>(std::move(*built));
  }
  const std::uint64_t bytes = vector_bytes(made->walked.nodes) +
                              vector_bytes(made->walked.offsets) +
                              vector_bytes(made->walked.targets) + vector_bytes(key.nodes);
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
