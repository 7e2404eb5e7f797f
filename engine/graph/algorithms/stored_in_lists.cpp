#include "engine/graph/algorithms/stored_in_lists.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/query_pool.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::algorithms {
namespace {

// The nodes per task of either pass.
constexpr std::size_t kStoredListNodeGrain = 4096;
// The words of edge marks per task.
constexpr std::size_t kStoredListWordGrain = 1024;

// The stored arrays of a qualifying disk graph, read in place.
struct StoredArrays {
  std::span<const std::uint64_t> in_offsets;
  std::span<const CsrEntry> in_edges;
  std::span<const EdgeEndpoint> endpoints;
  std::span<const std::uint32_t> local;
  std::span<const std::uint32_t> nodes;
  const ConnectionTypeKeys* keys = nullptr;
  // With keys: bit e of word e / 64 set when edge e's connection type is in them.
  std::vector<std::uint64_t> typed;
  // With keys, entries sorted by type and stored per-type counts that account for every entry of
  // every scoped node: per node index i below `bound`, `counted[i * stride]` holds the node's
  // counted entries and, per wanted type j (ascending), `counted[i * stride + 1 + 2 * j]` the first
  // position of the type's entries within the node's list and the next word their number (a
  // node's words side by side, read together); no type is then read at all.
  bool narrowed = false;
  std::size_t bound = 0;
  std::size_t narrowed_keys = 0;
  std::size_t stride = 1;
  LargeVector<std::uint32_t> counted;

  // The node's stored entries, or false when the offsets do not describe a range within them.
  static bool range_of(std::span<const std::uint64_t> offsets, std::span<const CsrEntry> entries,
                       std::uint32_t node, std::span<const CsrEntry>& out) {
    if (std::uint64_t{node} + 1 >= offsets.size()) {
      out = {};
      return true;
    }
    const std::uint64_t begin = offsets[node];
    const std::uint64_t end = offsets[node + 1];
    if (begin > end || end > entries.size()) return false;
    out = entries.subspan(begin, end - begin);
    return true;
  }

  // The local index of an entry's peer when the entry is an edge the walk keeps, else
  // `kOutOfScope`.
  [[nodiscard]] std::uint32_t kept_peer(const CsrEntry& entry) const {
    if (entry.edge >= endpoints.size()) return kOutOfScope;  // holes included
    if (keys != nullptr && ((typed[entry.edge >> 6] >> (entry.edge & 63)) & 1) == 0) {
      return kOutOfScope;
    }
    return local_index_of(local, entry.peer);
  }

  // Calls visit(entry, local index of its peer) for each entry of `entries` the walk keeps, in
  // stored order.
  template <class Visit>
  void visit_kept(std::uint32_t node, std::span<const CsrEntry> entries, Visit&& visit) const {
    if (narrowed) {
      if (node >= bound) return;
      const std::uint32_t* const spans = counted.data() + node * stride + 1;
      for (std::size_t j = 0; j < narrowed_keys; ++j) {
        for (const CsrEntry& entry : entries.subspan(spans[2 * j], spans[2 * j + 1])) {
          if (entry.edge >= endpoints.size()) continue;
          const std::uint32_t u = local_index_of(local, entry.peer);
          if (u != kOutOfScope) visit(entry, u);
        }
      }
      return;
    }
    for (const CsrEntry& entry : entries) {
      const std::uint32_t u = kept_peer(entry);
      if (u != kOutOfScope) visit(entry, u);
    }
  }
};

// The stored arrays of `arrays` read for the scoped `nodes` (local index map `local`), keyed by
// `keys` when given; nothing narrowed or marked yet.
StoredArrays stored_arrays_of(const DiskArrays& arrays, std::span<const std::uint32_t> local,
                              std::span<const std::uint32_t> nodes,
                              const ConnectionTypeKeys* keys) {
  StoredArrays stored;
  stored.in_offsets = arrays.in_offsets.as_slice();
  stored.in_edges = arrays.in_edges.as_slice();
  stored.endpoints = arrays.edge_endpoints.as_slice();
  stored.local = local;
  stored.nodes = nodes;
  stored.keys = keys;
  return stored;
}

// Brings a mapped array into the process's page tables by one request, where the passes would
// otherwise stop at a fault every page or few pages they read first (advice only).
template <class T>
void map_stored_array_ahead(const MmapOrVec<T>& array) {
#ifdef MADV_POPULATE_READ
  if (!array.is_file_backed() || !array.is_mapped() || array.empty()) return;
  const long page = ::sysconf(_SC_PAGESIZE);
  const auto page_size = static_cast<std::uintptr_t>(page > 0 ? page : 4096);
  const auto bytes = array.as_slice();
  const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::uintptr_t aligned = start & ~(page_size - 1);
  const std::size_t length = bytes.size_bytes() + (start - aligned);
  (void)::madvise(reinterpret_cast<void*>(aligned), length, MADV_POPULATE_READ);
#else
  (void)array;
#endif
}

// Whether the stored arrays alone describe the graph's edges.
bool stored_arrays_whole(const DiskGraph& disk) {
  const DiskArrays& arrays = disk.arrays;
  const std::uint64_t stored = arrays.edge_endpoints.size();
  return disk.deleted_edges.empty() && disk.appended_edge_endpoints.empty() &&
         disk.pending_edges.empty() && disk.next_edge_idx <= stored && disk.in_overflow.empty() &&
         disk.out_overflow.empty() && disk.edge_count == stored && arrays.in_edges.size() == stored;
}

// Sets up `stored.narrowed` from the stored per-type counts (keyed by target) when they fit.
void narrow_by_counts(const DiskGraph& disk, StoredArrays& stored) {
  const DiskArrays& arrays = disk.arrays;
  const std::span<const std::uint64_t> types = arrays.peer_count_types.as_slice();
  const std::span<const std::uint64_t> offsets = arrays.peer_count_offsets.as_slice();
  if (!disk.csr_sorted_by_type || types.empty() || offsets.size() != types.size() + 1 ||
      !std::ranges::is_sorted(types) || std::ranges::adjacent_find(types) != types.end()) {
    return;
  }
  // The pairs are read whole, once.
  map_stored_array_ahead(arrays.peer_count_entries);
  const std::span<const std::uint32_t> pairs = arrays.peer_count_entries.as_slice();
  std::vector<std::uint64_t> wanted;
  for (const InternedKey key : *stored.keys) wanted.push_back(key.value());
  std::ranges::sort(wanted);
  wanted.erase(std::ranges::unique(wanted).begin(), wanted.end());
  const std::size_t bound = stored.in_offsets.empty() ? 0 : stored.in_offsets.size() - 1;
  const std::size_t stride = 1 + 2 * wanted.size();
  // A wanted type without stored counts keeps (first 0, length 0) everywhere: its entries, if
  // any, leave the sums short below. A node's first position of a type matters only where the
  // type has entries, and it is then the node's sum at that point: no type's firsts are copied.
  LargeVector<std::uint32_t> counted(stride * bound, 0);
  std::size_t j = 0;
  for (std::size_t t = 0; t < types.size(); ++t) {
    while (j < wanted.size() && wanted[j] < types[t]) ++j;
    const bool kept = j < wanted.size() && wanted[j] == types[t];
    if (offsets[t] > offsets[t + 1] || offsets[t + 1] > pairs.size() / 2) return;
    for (std::uint64_t at = offsets[t]; at < offsets[t + 1]; ++at) {
      const std::uint32_t node = pairs[2 * at];
      const std::uint32_t count = pairs[2 * at + 1];
      if (node >= bound) return;
      std::uint32_t* const words = counted.data() + node * stride;
      if (count > 0xFFFFFFFFu - words[0]) return;
      if (kept && count != 0) {
        // A node listed twice under one type is no count this reading trusts.
        if (words[2 + 2 * j] != 0) return;
        words[1 + 2 * j] = words[0];
        words[2 + 2 * j] = count;
      }
      words[0] += count;
    }
    if (kept) ++j;
  }
  // Every entry of every scoped node must be counted under its type.
  for (const std::uint32_t node : stored.nodes) {
    if (node >= bound) continue;
    const std::uint64_t begin = stored.in_offsets[node];
    const std::uint64_t end = stored.in_offsets[node + 1];
    if (begin > end || end > stored.in_edges.size() || counted[node * stride] != end - begin) {
      return;
    }
  }
  stored.narrowed = true;
  stored.bound = bound;
  stored.narrowed_keys = wanted.size();
  stored.stride = stride;
  stored.counted = std::move(counted);
}

// The entries the walk could keep of node index `node` whose stored list is `entries`: all of
// them, or the wanted types' counted ones.
std::uint64_t most_kept(const StoredArrays& stored, std::uint32_t node,
                        std::span<const CsrEntry> entries) {
  if (!stored.narrowed) return entries.size();
  if (node >= stored.bound) return 0;
  const std::uint32_t* const spans = stored.counted.data() + node * stored.stride + 1;
  std::uint64_t most = 0;
  for (std::size_t j = 0; j < stored.narrowed_keys; ++j) most += spans[2 * j + 1];
  return most;
}

// Places the lists of nodes [begin, end), each in ascending edge order, at the first of the
// places `lists.offsets` reserves for it, their lengths into `kept`, and one more kept edge
// leaving each entry's node in `out_degree` (by atomic additions when `kShared`, the passes of
// other node ranges adding too). `scratch` holds a list stored in another order while it is
// sorted.
template <bool kShared>
void place_stored(const StoredArrays& stored, EdgeLists& lists, std::uint32_t* kept,
                  std::size_t begin, std::size_t end, std::vector<CsrEntry>& scratch) {
  std::span<const CsrEntry> entries;
  std::uint32_t* const out = lists.out_degree.data();
  for (std::size_t v = begin; v < end; ++v) {
    (void)StoredArrays::range_of(stored.in_offsets, stored.in_edges, stored.nodes[v], entries);
    std::uint32_t* const start = lists.entries.data() + lists.offsets[v];
    std::uint32_t* at = start;
    bool ascending = true;
    std::uint32_t last_edge = 0;
    bool first = true;
    stored.visit_kept(stored.nodes[v], entries, [&](const CsrEntry& entry, std::uint32_t u) {
      ascending = ascending && (first || entry.edge > last_edge);
      first = false;
      last_edge = entry.edge;
      *at++ = u;
      if constexpr (kShared) {
        std::atomic_ref<std::uint32_t>(out[u]).fetch_add(1, std::memory_order_relaxed);
      } else {
        ++out[u];
      }
    });
    kept[v] = static_cast<std::uint32_t>(at - start);
    if (ascending) continue;
    scratch.clear();
    stored.visit_kept(stored.nodes[v], entries, [&](const CsrEntry& entry, std::uint32_t u) {
      scratch.push_back({u, entry.edge});
    });
    std::ranges::sort(scratch, {}, &CsrEntry::edge);
    at = start;
    for (const CsrEntry& entry : scratch) *at++ = entry.peer;
  }
}

}  // namespace

std::optional<EdgeLists> stored_in_lists(const DirGraph& graph,
                                         std::span<const std::uint32_t> local,
                                         std::span<const std::uint32_t> nodes,
                                         const ConnectionTypeKeys* keys, bool pooled) {
  const DiskGraph* disk = backend_disk_graph(graph.backend);
  if (disk == nullptr || !stored_arrays_whole(*disk)) return std::nullopt;
  const DiskArrays& arrays = disk->arrays;
  map_stored_array_ahead(arrays.in_offsets);
  map_stored_array_ahead(arrays.in_edges);
  StoredArrays stored = stored_arrays_of(arrays, local, nodes, keys);
  if (keys != nullptr) narrow_by_counts(*disk, stored);
  const bool mark_types = keys != nullptr && !stored.narrowed;
  if (mark_types) map_stored_array_ahead(arrays.edge_endpoints);
  const std::size_t n = nodes.size();
  EdgeLists lists;
  // One pass over the stored lists places each node's kept entries where the entries it could
  // keep would all fit; the lists are then moved together. Only where a node keeps fewer (other
  // types, peers out of scope, holes) is anything moved.
  lists.offsets.resize(n + 1);
  lists.offsets[0] = 0;
  {
    std::span<const CsrEntry> entries;
    for (std::size_t v = 0; v < n; ++v) {
      if (!StoredArrays::range_of(stored.in_offsets, stored.in_edges, nodes[v], entries)) {
        return std::nullopt;
      }
      lists.offsets[v + 1] = lists.offsets[v] + most_kept(stored, nodes[v], entries);
    }
  }
  lists.entries.resize(lists.offsets[n]);
  lists.out_degree.assign(n, 0);
  LargeVector<std::uint32_t> kept(n);
  std::atomic<bool> stop{false};
  // One pass over the stored endpoints (in order, split over whole words) marks the edges of the
  // keys' types: the lists' entries then test a bit each, not an endpoint read at random.
  auto mark = [&](std::size_t begin, std::size_t end) {
    const ConnectionTypeKeys& wanted = *keys;
    for (std::size_t word = begin; word < end; ++word) {
      std::uint64_t bits = 0;
      const std::size_t first = word * 64;
      const std::size_t last = std::min<std::size_t>(first + 64, stored.endpoints.size());
      if (wanted.size() == 1) {
        const std::uint64_t key = wanted[0].value();
        for (std::size_t e = first; e < last; ++e) {
          const bool in = stored.endpoints[e].connection_type == key;
          bits |= static_cast<std::uint64_t>(in) << (e - first);
        }
      } else {
        for (std::size_t e = first; e < last; ++e) {
          const bool in =
              connection_type_in(&wanted, InternedKey(stored.endpoints[e].connection_type));
          bits |= static_cast<std::uint64_t>(in) << (e - first);
        }
      }
      stored.typed[word] = bits;
    }
  };
  auto place = [&](std::size_t begin, std::size_t end) {
    std::vector<CsrEntry> scratch;
    place_stored<true>(stored, lists, kept.data(), begin, end, scratch);
  };
  // Moves each list down to follow the one before it (in ascending order, so that no list is
  // overwritten before it moves).
  const auto close_up = [&] {
    std::uint64_t to = 0;
    std::uint32_t* const entries = lists.entries.data();
    for (std::size_t v = 0; v < n; ++v) {
      const std::uint64_t from = lists.offsets[v];
      if (from != to) std::copy(entries + from, entries + from + kept[v], entries + to);
      lists.offsets[v] = to;
      to += kept[v];
    }
    lists.offsets[n] = to;
    lists.entries.resize(to);
  };
  const std::size_t words = (stored.endpoints.size() + 63) / 64;
  if (mark_types) stored.typed.resize(words);
  // A pool of one thread would only move the passes to another thread.
  if (!pooled || query_pool_size().value_or(1) <= 1) {
    if (mark_types) mark(0, words);
    std::vector<CsrEntry> scratch;
    place_stored<false>(stored, lists, kept.data(), 0, n, scratch);
    close_up();
    return lists;
  }
  run_on_query_pool([&] {
    if (mark_types) parallel_ranges(words, kStoredListWordGrain, stop, mark);
    parallel_ranges(n, kStoredListNodeGrain, stop, place);
  });
  close_up();
  return lists;
}

bool visit_stored_in_peers(
    const DirGraph& graph, std::span<const std::uint32_t> local,
    std::span<const std::uint32_t> nodes, const ConnectionTypeKeys* keys,
    const std::function<void(std::uint32_t, std::span<const std::uint32_t>)>& visit) {
  const DiskGraph* disk = backend_disk_graph(graph.backend);
  if (disk == nullptr || !stored_arrays_whole(*disk)) return false;
  const DiskArrays& arrays = disk->arrays;
  StoredArrays stored = stored_arrays_of(arrays, local, nodes, keys);
  if (keys != nullptr) {
    narrow_by_counts(*disk, stored);
    if (!stored.narrowed) return false;
  }
  std::span<const CsrEntry> entries;
  for (const std::uint32_t node : nodes) {
    if (!StoredArrays::range_of(stored.in_offsets, stored.in_edges, node, entries)) return false;
  }
  map_stored_array_ahead(arrays.in_offsets);
  map_stored_array_ahead(arrays.in_edges);
  std::vector<std::uint32_t> peers;
  for (std::size_t v = 0; v < nodes.size(); ++v) {
    (void)StoredArrays::range_of(stored.in_offsets, stored.in_edges, nodes[v], entries);
    peers.clear();
    stored.visit_kept(nodes[v], entries,
                      [&](const CsrEntry&, std::uint32_t u) { peers.push_back(u); });
    visit(static_cast<std::uint32_t>(v), peers);
  }
  return true;
}

}  // namespace tarnel::engine::algorithms
