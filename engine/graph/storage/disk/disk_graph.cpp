/*
 * Answers read-only questions about a graph whose base data sits in mapped arrays and whose later
 * additions sit in memory. Point lookups pick the source by index: first the overrides or
 * deletions, then the stored array, then the appended table, and for edges the pending ones.
 * Adjacency reads take a node's stored range, narrow it by bisection when entries are sorted by
 * type, then go on to the node's overflow list, which has no type order. The bisections read types
 * through the endpoint lookup, so they rely on its bounds and deletion checks. Counting,
 * collecting and the cursor build on these same steps and differ mainly in how they test liveness
 * and save endpoint reads.
 */
#include "engine/graph/storage/disk/disk_graph.h"

#include <algorithm>

namespace tarnel::engine {
namespace {

// Stands for the type of an entry without a live edge. Being the largest 64-bit value, it compares
// above any smaller type, so the bisections treat such entries as lying past those types.
constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};
constexpr std::uint64_t kDeadlineStride = std::uint64_t{1} << 20;

const MmapOrVec<std::uint64_t>& offsets_of(const DiskGraph& g, Direction dir) {
  return dir == Direction::Outgoing ? g.arrays.out_offsets : g.arrays.in_offsets;
}
const MmapOrVec<CsrEntry>& entries_of(const DiskGraph& g, Direction dir) {
  return dir == Direction::Outgoing ? g.arrays.out_edges : g.arrays.in_edges;
}
const U32Map<std::vector<CsrEntry>>& overflow_of(const DiskGraph& g, Direction dir) {
  return dir == Direction::Outgoing ? g.out_overflow : g.in_overflow;
}

// The endpoint of an entry's edge when it is a live edge below the edge bound.
std::optional<EdgeEndpoint> live_endpoint(const DiskGraph& g, std::uint32_t edge) {
  // The bound test also turns away pending edges, for which disk_edge_endpoint would return a
  // record.
  if (edge == kNoIndex || edge >= g.edge_bound()) return std::nullopt;
  const EdgeEndpoint ep = disk_edge_endpoint(g, edge);
  if (ep.is_deleted()) return std::nullopt;
  return ep;
}

// Reads the clock at the first examined entry of a list and then every 2^20 entries.
class StrideClock {
 public:
  explicit StrideClock(Deadline deadline) : deadline_(deadline) {}
  // Restarting at zero makes the next list's first entry read the clock, even if the previous list
  // ended in mid-stride.
  void start_list() { count_ = 0; }
  [[nodiscard]] bool timed_out() {
    // Without a deadline nothing is counted and the clock is not read.
    if (deadline_.is_none()) return false;
    const bool check = count_ % kDeadlineStride == 0;
    ++count_;
    return check && deadline_.passed();
  }

 private:
  Deadline deadline_;
  std::uint64_t count_ = 0;
};

}  // namespace

// An override wins over the stored slot, since the mapped array itself is not written. Appended
// slots are changed in place and need no override lookup.
NodeSlot disk_node_slot(const DiskGraph& g, std::uint32_t node) {
  const std::uint64_t stored = g.arrays.node_slots.size();
  if (node < stored) {
    // The emptiness test spares a hash lookup per node in a graph without overrides.
    if (!g.node_slot_overrides.empty()) {
      if (const auto it = g.node_slot_overrides.find(node); it != g.node_slot_overrides.end()) {
        return it->second;
      }
    }
    return g.arrays.node_slots.get(node);
  }
  // Appended slots are numbered on from the stored ones: with 100 stored and 3 appended, node 102
  // is position 2 and node 103 gets the empty slot.
  if (node < g.node_bound()) return g.appended_node_slots[node - stored];
  return NodeSlot{};
}

std::optional<InternedKey> disk_node_type(const DiskGraph& g, std::uint32_t node) {
  if (node >= g.node_bound()) return std::nullopt;
  const NodeSlot slot = disk_node_slot(g, node);
  if (!slot.is_live()) return std::nullopt;
  return InternedKey(slot.node_type);
}

EdgeEndpoint disk_edge_endpoint(const DiskGraph& g, std::uint32_t edge) {
  // Deletion is tested first, so it hides an edge's record whether that record is stored, appended
  // or pending.
  if (!g.deleted_edges.empty() && g.deleted_edges.contains(edge)) return EdgeEndpoint::deleted();
  const std::uint64_t stored = g.arrays.edge_endpoints.size();
  if (edge < stored) return g.arrays.edge_endpoints.get(edge);
  const std::uint64_t bound = g.edge_bound();
  if (edge < bound) return g.appended_edge_endpoints[edge - stored];
  // Deferred-bulk inserts hand out indexes past the edge bound without appending an endpoint.
  if (edge < g.next_edge_idx) {
    // Pending edges are numbered from the edge bound: with a bound of 50 and next_edge_idx 53,
    // edge 52 is pending position 2.
    if (const auto pending = g.pending_edges.get(edge - bound)) return *pending;
  }
  // Nothing else exists past the edge bound: answer as for a deleted edge.
  return EdgeEndpoint::deleted();
}

CsrEntry disk_csr_entry(const DiskGraph& g, Direction dir, std::uint64_t position) {
  // A hole for a position past the array: callers stay within ranges from `disk_csr_range`.
  return entries_of(g, dir).try_get(position).value_or(CsrEntry{kNoIndex, kNoIndex});
}

std::uint64_t csr_entry_connection_type(const DiskGraph& g, Direction dir, std::uint64_t position) {
  const CsrEntry entry = disk_csr_entry(g, dir, position);
  const auto ep = live_endpoint(g, entry.edge);
  return ep ? ep->connection_type : kAllOnes;
}

CsrRange disk_csr_range(const DiskGraph& g, std::uint32_t node, Direction dir) {
  const auto& offsets = offsets_of(g, dir);
  // The sum is made in 64 bits; in 32 bits the largest node index would wrap to 0 and pass this
  // test. It also covers an empty offsets array.
  if (std::uint64_t{node} + 1 >= offsets.size()) return {};
  const std::uint64_t begin = offsets.get(node);
  const std::uint64_t end = offsets.get(std::uint64_t{node} + 1);
  // Later code relies on begin <= end, because CsrRange::size subtracts without a check and would
  // wrap to a huge count.
  if (begin > end || end > entries_of(g, dir).size()) return {};
  return {begin, end};
}

// Two bisections find the first entry not below t and then the first above it. For types 3, 3, 5,
// 5, 5, 9 at positions 10 to 15, t = 5 gives [12, 15); t = 7 stops both searches at 15 and gives
// the empty [15, 15).
CsrRange narrow_csr_range(const DiskGraph& g, Direction dir, CsrRange range, std::uint64_t t) {
  std::uint64_t lo = range.begin;
  std::uint64_t hi = range.end;
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (csr_entry_connection_type(g, dir, mid) < t) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const std::uint64_t lower = lo;
  // The first search lowered hi, so it is reset; lo stays, as the upper end cannot lie before the
  // lower one.
  hi = range.end;
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (t < csr_entry_connection_type(g, dir, mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return {lower, lo};
}

// The pointer leads into the graph's own map, so it must not be kept across a change to the graph.
const std::vector<CsrEntry>* disk_overflow_list(const DiskGraph& g, std::uint32_t node,
                                                Direction dir) {
  const auto& map = overflow_of(g, dir);
  if (map.empty()) return nullptr;
  const auto it = map.find(node);
  return it == map.end() ? nullptr : &it->second;
}

bool csr_visit_edges_of_type(
    const DiskGraph& g, std::uint32_t node, std::uint64_t t,
    const std::function<bool(std::uint32_t, std::uint32_t, std::uint32_t)>& visit) {
  CsrRange range = disk_csr_range(g, node, Direction::Outgoing);
  if (range.empty()) return true;
  // Narrowing replaces the type test in the loop, which then needs no endpoint read per entry.
  if (g.csr_sorted_by_type) range = narrow_csr_range(g, Direction::Outgoing, range, t);
  for (std::uint64_t p = range.begin; p < range.end; ++p) {
    const CsrEntry entry = disk_csr_entry(g, Direction::Outgoing, p);
    if (entry.is_hole()) continue;
    if (!g.csr_sorted_by_type && disk_edge_endpoint(g, entry.edge).connection_type != t) continue;
    if (!visit(node, entry.peer, entry.edge)) return false;
  }
  return true;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> disk_edges_collect(
    const DiskGraph& g, std::uint32_t node, Direction dir, std::optional<std::uint64_t> t) {
  CsrRange range = disk_csr_range(g, node, dir);
  const bool narrowed = t && g.csr_sorted_by_type;
  if (narrowed) range = narrow_csr_range(g, dir, range, *t);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  // Sized for the stored part before filtering; overflow entries may still make the vector grow.
  out.reserve(range.size());
  for (std::uint64_t p = range.begin; p < range.end; ++p) {
    const CsrEntry entry = disk_csr_entry(g, dir, p);
    if (entry.is_hole()) continue;
    if (t && !narrowed && disk_edge_endpoint(g, entry.edge).connection_type != *t) continue;
    out.emplace_back(entry.peer, entry.edge);
  }
  if (const auto* list = disk_overflow_list(g, node, dir)) {
    for (const CsrEntry& entry : *list) {
      if (entry.is_hole()) continue;
      // Narrowing covered stored entries only. Overflow lists keep insertion order, so the type is
      // compared here even when the graph is sorted.
      if (t && disk_edge_endpoint(g, entry.edge).connection_type != *t) continue;
      out.emplace_back(entry.peer, entry.edge);
    }
  }
  return out;
}

namespace {

// Adds one peer per entry that is not a hole, so parallel edges repeat their peer.
void append_peers(const DiskGraph& g, std::uint32_t node, Direction dir,
                  std::vector<std::uint32_t>& out) {
  const CsrRange range = disk_csr_range(g, node, dir);
  for (std::uint64_t p = range.begin; p < range.end; ++p) {
    const CsrEntry entry = disk_csr_entry(g, dir, p);
    if (!entry.is_hole()) out.push_back(entry.peer);
  }
  if (const auto* list = disk_overflow_list(g, node, dir)) {
    for (const CsrEntry& entry : *list) {
      if (!entry.is_hole()) out.push_back(entry.peer);
    }
  }
}

}  // namespace

std::vector<std::uint32_t> disk_neighbors(const DiskGraph& g, std::uint32_t node, Direction dir) {
  std::vector<std::uint32_t> out;
  append_peers(g, node, dir, out);
  return out;
}

// The two directions are joined without removing duplicates: a peer linked both ways appears
// twice.
std::vector<std::uint32_t> disk_neighbors_undirected(const DiskGraph& g, std::uint32_t node) {
  std::vector<std::uint32_t> out;
  append_peers(g, node, Direction::Outgoing, out);
  append_peers(g, node, Direction::Incoming, out);
  return out;
}

Result<std::uint64_t, std::string> disk_count_node_edges(
    const DiskGraph& g, std::uint32_t node, Direction dir, std::optional<std::uint64_t> t,
    std::optional<std::uint64_t> peer_type, bool exclude_self_loops, Deadline deadline) {
  CsrRange range = disk_csr_range(g, node, dir);
  const bool narrowed = t && g.csr_sorted_by_type;
  if (narrowed) range = narrow_csr_range(g, dir, range, *t);

  // Whether one entry passes every filter; `type_checked` says whether t was already applied.
  const auto counts = [&](const CsrEntry& entry, bool type_checked) {
    if (entry.is_hole()) return false;
    std::optional<EdgeEndpoint> ep;
    // The endpoint is read here only when tombstones are possible; otherwise it waits until the
    // type test needs it, and a count without either reads none.
    if (g.has_tombstones) {
      ep = live_endpoint(g, entry.edge);
      if (!ep) return false;
    }
    if (exclude_self_loops && entry.peer == node) return false;
    if (t && !type_checked) {
      if (!ep) ep = disk_edge_endpoint(g, entry.edge);
      if (ep->connection_type != *t) return false;
    }
    if (peer_type) {
      // A peer index comes from the entry, so it is checked against the node bound before its slot
      // is consulted.
      if (entry.peer >= g.node_bound()) return false;
      const NodeSlot slot = disk_node_slot(g, entry.peer);
      if (!slot.is_live() || slot.node_type != *peer_type) return false;
    }
    return true;
  };

  // With no filter left to apply to stored entries, their count is the range's length: [12, 15)
  // gives 3 without reading an entry.
  const bool fast =
      !exclude_self_loops && !peer_type && !g.has_tombstones && (!t || g.csr_sorted_by_type);
  std::uint64_t total = 0;
  // The fast path drops the deadline, so its walk over the overflow list is not timed either.
  StrideClock clock(fast ? Deadline::none() : deadline);
  if (fast) {
    total = range.size();
  } else {
    clock.start_list();
    for (std::uint64_t p = range.begin; p < range.end; ++p) {
      // A timeout returns the error alone; the partial total is discarded.
      if (clock.timed_out()) return std::unexpected(std::string(kQueryTimedOut));
      if (counts(disk_csr_entry(g, dir, p), narrowed)) ++total;
    }
  }
  if (const auto* list = disk_overflow_list(g, node, dir)) {
    clock.start_list();
    for (const CsrEntry& entry : *list) {
      if (clock.timed_out()) return std::unexpected(std::string(kQueryTimedOut));
      if (fast) {
        if (!t || disk_edge_endpoint(g, entry.edge).connection_type == *t) ++total;
      } else if (counts(entry, false)) {
        ++total;
      }
    }
  }
  return total;
}

std::optional<std::vector<std::uint32_t>> disk_type_source_nodes(
    const DiskGraph& g, std::uint64_t t, std::optional<std::uint64_t> limit) {
  const auto& types = g.arrays.conn_type_index_types;
  // No value means there is nothing to answer from, unlike an empty vector, which means that no
  // source was found.
  if (types.empty() && g.out_overflow.empty()) return std::nullopt;
  std::vector<std::uint32_t> out;
  std::uint64_t lo = 0;
  std::uint64_t hi = types.size();
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    const std::uint64_t key = types.get(mid);
    if (key == t) {
      const auto& offsets = g.arrays.conn_type_index_offsets;
      const auto& sources = g.arrays.conn_type_index_sources;
      const auto begin = offsets.try_get(mid);
      const auto end = offsets.try_get(mid + 1);
      // Missing, backward or overlong offsets skip the indexed part, and the overflow lists are
      // still searched.
      if (begin && end && *begin <= *end && *end <= sources.size()) {
        std::uint64_t stop = *end;
        // The limit is cut to the group's length before it is added, so a huge limit cannot wrap.
        // With begin 40 and end 50, limit 3 stops at 43 and the largest limit stops at 50.
        if (limit) stop = std::min(stop, *begin + std::min(*limit, *end - *begin));
        for (std::uint64_t p = *begin; p < stop; ++p) out.push_back(sources.get(p));
      }
      break;
    }
    if (key < t) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  for (const auto& [source, list] : g.out_overflow) {
    for (const CsrEntry& entry : list) {
      if (!entry.is_hole() && disk_edge_endpoint(g, entry.edge).connection_type == t) {
        out.push_back(source);
        // One matching edge is enough to list the source.
        break;
      }
    }
  }
  // A node can come from both the index and the overflow map, and the map has no useful order,
  // hence the sort before unique. As the limit applies earlier, limit 3 with two further overflow
  // sources can give five nodes.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool disk_edges_all_live(const DiskGraph& g) {
  if (!g.deleted_edges.empty()) return false;
  if (!g.has_tombstones) return true;
  // As many live edges as endpoint records and no index handed out past them: no record is a
  // tombstone, whatever the flag allows.
  return g.edge_count == g.edge_bound() && g.next_edge_idx == g.edge_bound();
}

// The cursor borrows the graph and its overflow list, so the graph must outlive it and stay
// unchanged while it is used.
DiskEdgeCursor disk_edge_cursor(const DiskGraph& g, std::uint32_t node, Direction dir,
                                std::optional<std::uint64_t> t) {
  DiskEdgeCursor c;
  c.graph = &g;
  c.direction = dir;
  c.type_filter = t;
  c.node = node;
  c.overflow = disk_overflow_list(g, node, dir);
  c.range = disk_csr_range(g, node, dir);
  if (t) {
    if (g.csr_sorted_by_type) {
      c.range = narrow_csr_range(g, dir, c.range, *t);
    } else {
      // Concerns stored entries alone; the overflow walk compares against type_filter itself.
      c.check_type = true;
    }
  }
  c.position = c.range.begin;
  // Both conditions are needed: sorting makes equal types adjacent, and having no dead edges lets
  // one endpoint read speak for a whole run.
  c.by_runs = g.csr_sorted_by_type && disk_edges_all_live(g);
  if (c.by_runs && t) {
    // The narrowed range is one run of the asked type.
    c.run_type = *t;
    // Stored positions stay below this end, so the walk does not read an endpoint to learn a type
    // it already knows.
    c.run_end = c.range.end;
  }
  return c;
}

namespace {

// The end of the run of `type` that starts at `begin` within [begin, end): the first position
// whose entry is live with a greater type, or a hole; every live entry before it has `type`.
// Requires the cursor's run conditions.
std::uint64_t disk_type_run_end(const DiskGraph& g, Direction dir, std::uint64_t begin,
                                std::uint64_t end, std::uint64_t type) {
  // The entry at begin set the type, so the search starts after it. For types 4, 4, 4, 8 at
  // positions 20 to 23, a run from 20 ends at 23; a run starting at the last position ends at the
  // range's end.
  std::uint64_t lo = begin + 1;
  std::uint64_t hi = end;
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (type < csr_entry_connection_type(g, dir, mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

}  // namespace

std::optional<EdgeStep> disk_edge_cursor_next(DiskEdgeCursor& c) {
  const DiskGraph& g = *c.graph;
  const auto step = [&c](const CsrEntry& entry, const EdgeEndpoint& ep) {
    EdgeStep s{entry.edge, c.node, entry.peer, ep.connection_type};
    // The step is built as if outgoing; for an incoming edge the peer is the source.
    if (c.direction == Direction::Incoming) std::swap(s.source, s.target);
    return s;
  };
  if (c.by_runs) {
    while (c.position < c.range.end) {
      // Advancing before the checks lets a skipped entry move the walk on and the next call resume
      // after this one.
      const std::uint64_t at = c.position++;
      const CsrEntry entry = disk_csr_entry(g, c.direction, at);
      // Without tombstones or deletions an entry is live when it names an edge below the bound.
      if (entry.edge >= g.edge_bound()) continue;
      // run_end starts at 0, so without a preset run the first live entry opens one. Later entries
      // reuse run_type until their position reaches run_end.
      if (at >= c.run_end) {
        c.run_type = disk_edge_endpoint(g, entry.edge).connection_type;
        c.run_end = disk_type_run_end(g, c.direction, at, c.range.end, c.run_type);
      }
      // The step takes only the type from this record, so its other fields stay zero.
      return step(entry, EdgeEndpoint{0, 0, c.run_type});
    }
  }
  // After a walk by runs the position is already at the range's end, so this loop is passed over
  // and control goes to the overflow list.
  while (c.position < c.range.end) {
    const CsrEntry entry = disk_csr_entry(g, c.direction, c.position++);
    const auto ep = live_endpoint(g, entry.edge);
    if (!ep) continue;
    if (c.check_type && ep->connection_type != *c.type_filter) continue;
    return step(entry, *ep);
  }
  while (c.overflow && c.overflow_position < c.overflow->size()) {
    const CsrEntry entry = (*c.overflow)[c.overflow_position++];
    const auto ep = live_endpoint(g, entry.edge);
    if (!ep) continue;
    if (c.type_filter && ep->connection_type != *c.type_filter) continue;
    return step(entry, *ep);
  }
  return std::nullopt;
}

}  // namespace tarnel::engine
