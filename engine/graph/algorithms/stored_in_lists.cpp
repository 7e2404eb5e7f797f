#include "engine/graph/algorithms/stored_in_lists.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include <tbb/task_arena.h>

#include "engine/graph/algorithms/stored_reader.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/query_pool.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::algorithms {
namespace {

// The nodes per task of either pass.
constexpr std::size_t kStoredListNodeGrain = 4096;
// The words of edge marks per task.
constexpr std::size_t kStoredListWordGrain = 1024;

using OffsetReader = StoredReader<std::uint64_t>;
using EntryReader = StoredReader<CsrEntry>;

// The stored arrays of a qualifying disk graph.
struct StoredArrays {
  std::uint64_t entry_count = 0;  // the stored incoming entries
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

  // The node's stored entries [begin, end), or false when the offsets do not describe a range
  // within them.
  [[nodiscard]] bool range_of(OffsetReader& offsets, std::uint32_t node, std::uint64_t& begin,
                              std::uint64_t& end) const {
    if (std::uint64_t{node} + 1 >= offsets.size()) {
      begin = end = 0;
      return true;
    }
    const std::uint64_t* const pair = offsets.data_of(node, std::uint64_t{node} + 2);
    begin = pair[0];
    end = pair[1];
    return begin <= end && end <= entry_count;
  }

  // Whether the counts account for every entry of the node, whose stored list is [begin, end).
  [[nodiscard]] bool counts_all(std::uint32_t node, std::uint64_t begin, std::uint64_t end) const {
    return node >= bound || counted[node * stride] == end - begin;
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

  // Calls visit(entry, local index of its peer) for each entry of the node's stored list
  // [begin, end) the walk keeps, in stored order.
  template <class Visit>
  void visit_kept(EntryReader& entries, std::uint32_t node, std::uint64_t begin, std::uint64_t end,
                  Visit&& visit) const {
    if (narrowed) {
      if (node >= bound) return;
      const std::uint32_t* const spans = counted.data() + node * stride + 1;
      for (std::size_t j = 0; j < narrowed_keys; ++j) {
        const std::uint64_t first = begin + spans[2 * j];
        entries.each(first, first + spans[2 * j + 1], [&](std::span<const CsrEntry> stretch) {
          for (const CsrEntry& entry : stretch) {
            if (entry.edge >= endpoints.size()) continue;
            const std::uint32_t u = local_index_of(local, entry.peer);
            if (u != kOutOfScope) visit(entry, u);
          }
        });
      }
      return;
    }
    entries.each(begin, end, [&](std::span<const CsrEntry> stretch) {
      for (const CsrEntry& entry : stretch) {
        const std::uint32_t u = kept_peer(entry);
        if (u != kOutOfScope) visit(entry, u);
      }
    });
  }

  // The entries the walk could keep of the node whose stored list is [begin, end): all of them,
  // or the wanted types' counted ones.
  [[nodiscard]] std::uint64_t most_kept(std::uint32_t node, std::uint64_t begin,
                                        std::uint64_t end) const {
    if (!narrowed) return end - begin;
    if (node >= bound) return 0;
    const std::uint32_t* const spans = counted.data() + node * stride + 1;
    std::uint64_t most = 0;
    for (std::size_t j = 0; j < narrowed_keys; ++j) most += spans[2 * j + 1];
    return most;
  }
};

// The buffers of a pass's readers: taken from the large-array allocator, whose small arrays share
// huge pages already in place.
struct ReaderBuffers {
  LargeVector<std::uint64_t> offsets;
  LargeVector<CsrEntry> entries;

  // `sets` sets of buffers; none when 0 (the readers then read the mappings).
  explicit ReaderBuffers(std::size_t sets)
      : offsets(sets * kStoredReaderElements), entries(sets * kStoredReaderElements) {}
  [[nodiscard]] std::span<std::uint64_t> offsets_of(std::size_t set) {
    if (offsets.empty()) return {};
    return std::span<std::uint64_t>(offsets).subspan(set * kStoredReaderElements,
                                                     kStoredReaderElements);
  }
  [[nodiscard]] std::span<CsrEntry> entries_of(std::size_t set) {
    if (entries.empty()) return {};
    return std::span<CsrEntry>(entries).subspan(set * kStoredReaderElements, kStoredReaderElements);
  }
};

// The stored arrays of `disk` for the scoped `nodes` (local index map `local`), keyed by `keys`
// when given; nothing narrowed or marked yet.
StoredArrays stored_arrays_of(const DiskGraph& disk, std::span<const std::uint32_t> local,
                              std::span<const std::uint32_t> nodes,
                              const ConnectionTypeKeys* keys) {
  StoredArrays stored;
  stored.entry_count = disk.arrays.in_edges.size();
  stored.endpoints = disk.arrays.edge_endpoints.as_slice();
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

// Whether this read of the graph's stored in-lists is its first since it was opened. The first
// reads the array files through reader buffers: a first pass over a mapping pays a fault on every
// page, which costs more than the copy. The reads after it go through the mappings and bring their
// pages in once, after which a pass over them costs less than the copy.
bool first_stored_read(const DiskGraph& disk) {
  return std::atomic_ref<std::uint8_t>(disk.in_lists_read).exchange(1, std::memory_order_relaxed) ==
         0;
}

// Sets up `stored.narrowed` from the stored per-type counts (keyed by target) when they fit
// together; whether they account for every scoped node's entries is for the pass over the scoped
// nodes' offsets to tell (`StoredArrays::counts_all`).
// `from_files`: the pairs are read from their file (`first_stored_read`).
void narrow_by_counts(const DiskGraph& disk, StoredArrays& stored, bool from_files) {
  const DiskArrays& arrays = disk.arrays;
  const std::span<const std::uint64_t> types = arrays.peer_count_types.as_slice();
  const std::span<const std::uint64_t> offsets = arrays.peer_count_offsets.as_slice();
  if (!disk.csr_sorted_by_type || types.empty() || offsets.size() != types.size() + 1 ||
      !std::ranges::is_sorted(types) || std::ranges::adjacent_find(types) != types.end()) {
    return;
  }
  // The pairs are read once, in order.
  LargeVector<std::uint32_t> buffer(from_files ? 2 * kStoredReaderElements : 0);
  if (!from_files) map_stored_array_ahead(arrays.peer_count_entries);
  StoredReader<std::uint32_t> pairs(arrays.peer_count_entries, buffer);
  std::vector<std::uint64_t> wanted;
  for (const InternedKey key : *stored.keys) wanted.push_back(key.value());
  std::ranges::sort(wanted);
  wanted.erase(std::ranges::unique(wanted).begin(), wanted.end());
  const std::uint64_t offset_count = arrays.in_offsets.size();
  const std::size_t bound = offset_count == 0 ? 0 : offset_count - 1;
  const std::size_t stride = 1 + 2 * wanted.size();
  // A wanted type without stored counts keeps (first 0, length 0) everywhere: its entries, if
  // any, leave the sums short. A node's first position of a type matters only where the type has
  // entries, and it is then the node's sum at that point: no type's firsts are copied.
  LargeVector<std::uint32_t> counted(stride * bound, 0);
  std::size_t j = 0;
  for (std::size_t t = 0; t < types.size(); ++t) {
    while (j < wanted.size() && wanted[j] < types[t]) ++j;
    const bool kept = j < wanted.size() && wanted[j] == types[t];
    if (offsets[t] > offsets[t + 1] || offsets[t + 1] > pairs.size() / 2) return;
    for (std::uint64_t at = offsets[t]; at < offsets[t + 1]; ++at) {
      const std::span<const std::uint32_t> pair = pairs.range(2 * at, 2 * at + 2);
      const std::uint32_t node = pair[0];
      const std::uint32_t count = pair[1];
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
  stored.narrowed = true;
  stored.bound = bound;
  stored.narrowed_keys = wanted.size();
  stored.stride = stride;
  stored.counted = std::move(counted);
}

// Checks every scoped node's stored offsets, in one pass: none when one describes no range within
// the stored entries, else the entries the scoped nodes could keep in all. The narrowing is dropped
// when the counts miss a scoped node's entries. With `reserved`, sets reserved[v + 1] to
// reserved[v] plus the entries local index v could keep (reserved[0] = 0).
std::optional<std::uint64_t> check_scoped_offsets(StoredArrays& stored, OffsetReader& offsets,
                                                  LargeVector<std::uint64_t>* reserved) {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::uint64_t total = 0;
  for (bool again = true; again;) {
    again = false;
    total = 0;
    if (reserved != nullptr) (*reserved)[0] = 0;
    for (std::size_t v = 0; v < stored.nodes.size(); ++v) {
      const std::uint32_t node = stored.nodes[v];
      if (!stored.range_of(offsets, node, begin, end)) return std::nullopt;
      if (stored.narrowed && !stored.counts_all(node, begin, end)) {
        // The counts do not account for every entry: the lists' types are read instead.
        stored.narrowed = false;
        stored.counted = {};
        again = true;
        break;
      }
      total += stored.most_kept(node, begin, end);
      if (reserved != nullptr) (*reserved)[v + 1] = total;
    }
  }
  return total;
}

// Writes the kept entries of `node`'s stored list [first, last) from `start` on, in ascending
// edge order, calling `count(u)` for each entry's node u; returns the end of the list written.
// `scratch` holds a list stored in another order while it is sorted.
template <class Count>
std::uint32_t* place_stored_list(const StoredArrays& stored, EntryReader& entries,
                                 std::uint32_t node, std::uint64_t first, std::uint64_t last,
                                 std::uint32_t* start, std::vector<CsrEntry>& scratch,
                                 Count&& count) {
  std::uint32_t* at = start;
  bool ascending = true;
  std::uint32_t last_edge = 0;
  bool any = false;
  stored.visit_kept(entries, node, first, last, [&](const CsrEntry& entry, std::uint32_t u) {
    ascending = ascending && (!any || entry.edge > last_edge);
    any = true;
    last_edge = entry.edge;
    *at++ = u;
    count(u);
  });
  if (ascending) return at;
  scratch.clear();
  stored.visit_kept(entries, node, first, last, [&](const CsrEntry& entry, std::uint32_t u) {
    scratch.push_back({u, entry.edge});
  });
  std::ranges::sort(scratch, {}, &CsrEntry::edge);
  at = start;
  for (const CsrEntry& entry : scratch) *at++ = entry.peer;
  return at;
}

// Places the lists of local indices [begin, end), each in ascending edge order, at the first of
// the places `lists.offsets` reserves for it, their lengths into `kept`, and one more kept edge
// leaving each entry's node in `out_degree` (by atomic additions: the passes of other node ranges
// add too).
void place_stored_range(const StoredArrays& stored, OffsetReader& offsets, EntryReader& entries,
                        EdgeLists& lists, std::uint32_t* kept, std::size_t begin, std::size_t end,
                        std::vector<CsrEntry>& scratch) {
  std::uint32_t* const out = lists.out_degree.data();
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  for (std::size_t v = begin; v < end; ++v) {
    const std::uint32_t node = stored.nodes[v];
    (void)stored.range_of(offsets, node, first, last);
    std::uint32_t* const start = lists.entries.data() + lists.offsets[v];
    const std::uint32_t* const stop =
        place_stored_list(stored, entries, node, first, last, start, scratch, [&](std::uint32_t u) {
          std::atomic_ref<std::uint32_t>(out[u]).fetch_add(1, std::memory_order_relaxed);
        });
    kept[v] = static_cast<std::uint32_t>(stop - start);
  }
}

// Places every list on the calling thread, each right after the one before it (its entries in
// ascending edge order), and sets `lists.offsets` to where they lie; `lists.entries` has room for
// all of them and is cut to their length.
void place_stored_in_order(const StoredArrays& stored, OffsetReader& offsets, EntryReader& entries,
                           EdgeLists& lists) {
  std::uint32_t* const out = lists.out_degree.data();
  std::uint32_t* const base = lists.entries.data();
  std::uint32_t* at = base;
  std::vector<CsrEntry> scratch;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  const std::size_t n = stored.nodes.size();
  for (std::size_t v = 0; v < n; ++v) {
    const std::uint32_t node = stored.nodes[v];
    (void)stored.range_of(offsets, node, first, last);
    lists.offsets[v] = static_cast<std::uint64_t>(at - base);
    at = place_stored_list(stored, entries, node, first, last, at, scratch,
                           [&](std::uint32_t u) { ++out[u]; });
  }
  lists.offsets[n] = static_cast<std::uint64_t>(at - base);
  lists.entries.resize(lists.offsets[n]);
}

}  // namespace

std::optional<EdgeLists> stored_in_lists(const DirGraph& graph,
                                         std::span<const std::uint32_t> local,
                                         std::span<const std::uint32_t> nodes,
                                         const ConnectionTypeKeys* keys, bool pooled) {
  const DiskGraph* disk = backend_disk_graph(graph.backend);
  if (disk == nullptr || !stored_arrays_whole(*disk)) return std::nullopt;
  const DiskArrays& arrays = disk->arrays;
  StoredArrays stored = stored_arrays_of(*disk, local, nodes, keys);
  const bool from_files = first_stored_read(*disk);
  if (keys != nullptr) narrow_by_counts(*disk, stored, from_files);
  const std::size_t n = nodes.size();
  ReaderBuffers buffers(from_files ? 1 : 0);
  if (!from_files) {
    map_stored_array_ahead(arrays.in_offsets);
    map_stored_array_ahead(arrays.in_edges);
  }
  OffsetReader offsets(arrays.in_offsets, buffers.offsets_of(0));
  EdgeLists lists;
  // Each list gets room for the entries it could keep; placed by ranges of nodes at once, a list
  // starts there and the lists are then moved together.
  lists.offsets.resize(n + 1);
  // Placed on the calling thread, the lists follow one another as they come and need no room
  // reserved each.
  const bool in_order = !pooled || query_pool_size().value_or(1) <= 1;
  const std::optional<std::uint64_t> most =
      check_scoped_offsets(stored, offsets, in_order ? nullptr : &lists.offsets);
  if (!most) return std::nullopt;
  const bool mark_types = keys != nullptr && !stored.narrowed;
  if (mark_types) map_stored_array_ahead(arrays.edge_endpoints);
  lists.entries.resize(*most);
  lists.out_degree.assign(n, 0);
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
  const std::size_t words = (stored.endpoints.size() + 63) / 64;
  if (mark_types) stored.typed.resize(words);
  // A pool of one thread would only move the passes to another thread.
  if (in_order) {
    if (mark_types) mark(0, words);
    EntryReader entries(arrays.in_edges, buffers.entries_of(0));
    place_stored_in_order(stored, offsets, entries, lists);
    return lists;
  }
  LargeVector<std::uint32_t> kept(n);
  std::atomic<bool> stop{false};
  run_on_query_pool([&] {
    if (mark_types) parallel_ranges(words, kStoredListWordGrain, stop, mark);
    // A set of reader buffers per thread of the pool, each reading the stretches of its ranges.
    const auto sets =
        static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    ReaderBuffers pool_buffers(from_files ? sets : 0);
    parallel_ranges(n, kStoredListNodeGrain, stop, [&](std::size_t begin, std::size_t end) {
      const int slot = tbb::this_task_arena::current_thread_index();
      const bool own = slot >= 0 && static_cast<std::size_t>(slot) < sets;
      const auto set = static_cast<std::size_t>(own ? slot : 0);
      OffsetReader range_offsets(arrays.in_offsets,
                                 own ? pool_buffers.offsets_of(set) : std::span<std::uint64_t>());
      EntryReader range_entries(arrays.in_edges,
                                own ? pool_buffers.entries_of(set) : std::span<CsrEntry>());
      // The range's lists lie below the stored list of the node after its last, where the
      // offsets ascend with the nodes (the limits only spare reading past them).
      const std::uint32_t top = *std::ranges::max_element(nodes.subspan(begin, end - begin));
      range_offsets.limit_to(std::uint64_t{top} + 2);
      std::uint64_t entry_limit = 0;
      if (from_files &&
          arrays.in_offsets.read_file(std::uint64_t{top} + 1, std::span(&entry_limit, 1))) {
        range_entries.limit_to(entry_limit);
      }
      std::vector<CsrEntry> scratch;
      place_stored_range(stored, range_offsets, range_entries, lists, kept.data(), begin, end,
                         scratch);
    });
  });
  // Moves each list down to follow the one before it (in ascending order, so that no list is
  // overwritten before it moves).
  std::uint64_t to = 0;
  std::uint32_t* const placed = lists.entries.data();
  for (std::size_t v = 0; v < n; ++v) {
    const std::uint64_t from = lists.offsets[v];
    if (from != to) std::copy(placed + from, placed + from + kept[v], placed + to);
    lists.offsets[v] = to;
    to += kept[v];
  }
  lists.offsets[n] = to;
  lists.entries.resize(to);
  return lists;
}

bool visit_stored_in_peers(
    const DirGraph& graph, std::span<const std::uint32_t> local,
    std::span<const std::uint32_t> nodes, const ConnectionTypeKeys* keys,
    const std::function<void(std::uint32_t, std::span<const std::uint32_t>)>& visit) {
  const DiskGraph* disk = backend_disk_graph(graph.backend);
  if (disk == nullptr || !stored_arrays_whole(*disk)) return false;
  const DiskArrays& arrays = disk->arrays;
  StoredArrays stored = stored_arrays_of(*disk, local, nodes, keys);
  const bool from_files = first_stored_read(*disk);
  if (keys != nullptr) narrow_by_counts(*disk, stored, from_files);
  ReaderBuffers buffers(from_files ? 1 : 0);
  if (!from_files) {
    map_stored_array_ahead(arrays.in_offsets);
    map_stored_array_ahead(arrays.in_edges);
  }
  OffsetReader offsets(arrays.in_offsets, buffers.offsets_of(0));
  if (!check_scoped_offsets(stored, offsets, nullptr)) return false;
  if (keys != nullptr && !stored.narrowed) return false;
  EntryReader entries(arrays.in_edges, buffers.entries_of(0));
  std::vector<std::uint32_t> peers;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  for (std::size_t v = 0; v < nodes.size(); ++v) {
    (void)stored.range_of(offsets, nodes[v], first, last);
    peers.clear();
    stored.visit_kept(entries, nodes[v], first, last,
                      [&](const CsrEntry&, std::uint32_t u) { peers.push_back(u); });
    visit(static_cast<std::uint32_t>(v), peers);
  }
  return true;
}

}  // namespace tarnel::engine::algorithms
