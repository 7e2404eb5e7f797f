// The edge half of the storage dispatch: records, cursors, neighbours, counts and peer counts.

#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_parts.h"
#include "engine/graph/storage/disk/disk_peer_counts.h"
#include "engine/graph/storage/disk/disk_records.h"

namespace tarnel::engine {

using backend_detail::Parts;
using backend_detail::parts_of;

// Memory, Mapped and Forked backends share the slots path, so an edge of a fork is answered from
// its base. With neither slots nor a disk graph there is no edge to show, and the nullptr reads as
// a missing edge to the property lookups below.
const EdgeRecord* backend_edge_record(const GraphBackend& backend, std::uint32_t edge) {
  const Parts p = parts_of(backend);
  if (p.slots) return p.slots->edge_weight(edge);
  if (p.disk) return disk_edge_weight_if_live(*p.disk, edge);
  return nullptr;
}

// A disk graph is asked for the one key directly. The slot kinds go through backend_edge_record
// and walk the record's pairs in order, returning a copy of the first match. On that path a
// missing edge and a missing key both give nullopt, so a caller that must tell them apart has to
// ask for the record.
std::optional<Value> backend_edge_property(const GraphBackend& backend, std::uint32_t edge,
                                           InternedKey key) {
  const Parts p = parts_of(backend);
  if (p.disk) return disk_edge_property_if_live(*p.disk, edge, key);
  const EdgeRecord* record = backend_edge_record(backend, edge);
  if (record == nullptr) return std::nullopt;
  for (const auto& [name, value] : record->properties) {
    if (name == key) return value;
  }
  return std::nullopt;
}

// Does the same lookup as backend_edge_property without copying the value. On the slot kinds the
// pointer leads into the record's own property list, so it must not be kept across a write to the
// backend.
const Value* backend_edge_property_borrowed(const GraphBackend& backend, std::uint32_t edge,
                                            InternedKey key) {
  const Parts p = parts_of(backend);
  if (p.disk) return disk_edge_property_borrowed_if_live(*p.disk, edge, key);
  const EdgeRecord* record = backend_edge_record(backend, edge);
  if (record == nullptr) return nullptr;
  for (const auto& [name, value] : record->properties) {
    if (name == key) return &value;
  }
  return nullptr;
}

// Hands out one edge per call and stores its successor before returning, so on slots next_edge_ is
// the whole state of the walk. Once it is kNoIndex, further calls keep answering nullopt. A cursor
// with neither source set is exhausted from the start.
std::optional<EdgeCursorStep> NodeEdgeCursor::next() {
  if (slots_) {
    if (next_edge_ == kNoIndex) return std::nullopt;
    const std::uint32_t e = next_edge_;
    const auto& slot = slots_->edge_links(e);
    const EdgeRecord& weight = slots_->live_edge_weight(e);
    // The direction picks the list to follow, because an edge sits in two: the outgoing list of
    // its source and the incoming list of its target. Mixing directions in one walk would jump
    // into another node's list.
    next_edge_ = slots_->next_edge(e, direction_);
    // A list runs through edges wherever they sit in the arrays (an incoming one scattered over
    // them): the next edge's links and weight are fetched while the caller handles this one.
    if (next_edge_ != kNoIndex) {
      __builtin_prefetch(&slots_->edge_links(next_edge_));
      __builtin_prefetch(&slots_->live_edge_weight(next_edge_));
    }
    return EdgeCursorStep{{e, slot.source, slot.target, weight.connection_type.value()}, &weight};
  }
  if (disk_) {
    // Disk steps carry no record, so callers must test the weight pointer and read properties by
    // edge index, for instance with backend_edge_property.
    if (auto step = disk_edge_cursor_next(*disk_)) return EdgeCursorStep{*step, nullptr};
  }
  return std::nullopt;
}

// The cursor borrows the slot graph by pointer, so the backend must outlive it and stay unwritten
// during the walk. The type reaches the disk cursor alone: slot steps cover every type and carry
// the connection type for the caller to compare.
NodeEdgeCursor storage_edges_directed_iter(const GraphBackend& backend, std::uint32_t node,
                                           Direction dir, std::optional<std::uint64_t> type) {
  const Parts p = parts_of(backend);
  NodeEdgeCursor cursor;
  cursor.direction_ = dir;
  if (p.slots) {
    cursor.slots_ = p.slots;
    // A node with no edge in this direction starts at kNoIndex, and the first call to next() then
    // ends the walk.
    cursor.next_edge_ = p.slots->first_edge(node, dir);
  } else if (p.disk) {
    cursor.disk_ = disk_edge_cursor(*p.disk, node, dir, type);
  }
  return cursor;
}

NodeEdgeCursor backend_node_edges(const GraphBackend& backend, std::uint32_t node, Direction dir) {
  return storage_edges_directed_iter(backend, node, dir, std::nullopt);
}

NodeEdgeCursor storage_outgoing_edges_iter(const GraphBackend& backend, std::uint32_t node) {
  return backend_node_edges(backend, node, Direction::Outgoing);
}

// Each pair is the peer first, then the edge. Edge 7 from node 2 to node 5 gives (5, 7) when node
// 2 is listed outgoing and (2, 7) when node 5 is listed incoming.
std::vector<std::pair<std::uint32_t, std::uint32_t>> storage_edges_boxed_iter(
    const GraphBackend& backend, std::uint32_t node, Direction dir,
    std::optional<std::uint64_t> type) {
  const Parts p = parts_of(backend);
  if (p.disk) return disk_edges_collect(*p.disk, node, dir, type);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  if (!p.slots) return out;
  for (auto e = p.slots->first_edge(node, dir); e != kNoIndex; e = p.slots->next_edge(e, dir)) {
    const auto& slot = p.slots->edge_links(e);
    // Without a type the weight is not read at all and every edge in the list passes.
    if (type && p.slots->live_edge_weight(e).connection_type.value() != *type) continue;
    out.emplace_back(dir == Direction::Outgoing ? slot.target : slot.source, e);
  }
  return out;
}

// Keeps the peers of the pair listing in their order, so a peer joined by several edges appears
// once for each of them.
std::vector<std::uint32_t> storage_edges_collect(const GraphBackend& backend, std::uint32_t node,
                                                 Direction dir, std::optional<std::uint64_t> type) {
  const auto pairs = storage_edges_boxed_iter(backend, node, dir, type);
  std::vector<std::uint32_t> peers;
  peers.reserve(pairs.size());
  for (const auto& [peer, edge] : pairs) peers.push_back(peer);
  return peers;
}

// The slot path reads links and never weights, since no type is compared. Peers are not
// deduplicated there: two edges from 1 to 4 put 4 into the outgoing result of node 1 twice.
std::vector<std::uint32_t> storage_neighbors(const GraphBackend& backend, std::uint32_t node,
                                             Direction dir) {
  const Parts p = parts_of(backend);
  if (p.disk) return disk_neighbors(*p.disk, node, dir);
  std::vector<std::uint32_t> out;
  if (!p.slots) return out;
  for (auto e = p.slots->first_edge(node, dir); e != kNoIndex; e = p.slots->next_edge(e, dir)) {
    const auto& slot = p.slots->edge_links(e);
    out.push_back(dir == Direction::Outgoing ? slot.target : slot.source);
  }
  return out;
}

std::vector<std::uint32_t> storage_neighbors_undirected(const GraphBackend& backend,
                                                        std::uint32_t node) {
  const Parts p = parts_of(backend);
  if (p.disk) return disk_neighbors_undirected(*p.disk, node);
  std::vector<std::uint32_t> out = storage_neighbors(backend, node, Direction::Outgoing);
  if (!p.slots) return out;
  for (auto e = p.slots->first_edge(node, Direction::Incoming); e != kNoIndex;
       e = p.slots->next_edge(e, Direction::Incoming)) {
    const auto& slot = p.slots->edge_links(e);
    // A self-loop is in both lists and the outgoing pass has already added it. For node 3 with
    // edges 3 to 3, 3 to 8 and 8 to 3, the result holds 3 once but 8 twice, because edges running
    // both ways are separate entries.
    if (slot.source != node) out.push_back(slot.source);
  }
  return out;
}

Result<std::uint64_t, std::string> storage_count_node_edges(const GraphBackend& backend,
                                                            std::uint32_t node, Direction dir,
                                                            std::optional<std::uint64_t> type,
                                                            std::optional<std::uint64_t> peer_type,
                                                            Deadline deadline) {
  const Parts p = parts_of(backend);
  // A fork counts on its base: it holds no edges of its own.
  if (p.memory || (p.forked && p.slots)) {
    return slot_graph_count_node_edges(*p.slots, node, dir, type, peer_type, false, deadline);
  }
  if (p.mapped)
    return mapped_count_node_edges(*p.mapped, node, dir, type, peer_type, false, deadline);
  if (p.disk) return disk_count_node_edges(*p.disk, node, dir, type, peer_type, false, deadline);
  // A backend without a graph, or a fork whose slots pointer is null, ends here with a count of
  // zero and no error.
  return 0;
}

// An empty optional does not mean zero counts: it tells the caller that this kind has to be
// scanned.
std::optional<PeerCounts> backend_peer_counts(const GraphBackend& backend, std::uint64_t type) {
  const Parts p = parts_of(backend);
  if (p.memory) return memory_peer_counts_target(*p.memory, type);
  if (p.mapped) return mapped_peer_counts(*p.mapped, type);
  if (p.disk) return disk_peer_count_build(*p.disk, type);
  // Forked: none, the caller scans (`backend_peer_counts_scan`).
  return std::nullopt;
}

// The deadline is passed on for disk graphs alone, so a scan of any other kind runs to its end
// however long it takes.
Result<PeerCounts, std::string> backend_peer_counts_scan(const GraphBackend& backend,
                                                         std::uint64_t type, bool by_source,
                                                         Deadline deadline) {
  const Parts p = parts_of(backend);
  // The Memory build keeps the clock out of its cache: the scan is served without a deadline.
  if (p.memory) return memory_peer_counts_side(*p.memory, type, by_source);
  // The base's counts are right for the fork as well, because nodes appended to a fork have no
  // edges until flatten_fork has turned it into a Memory graph.
  if (p.forked && p.forked->base) return memory_peer_counts_side(*p.forked->base, type, by_source);
  if (p.mapped) return mapped_peer_counts_keyed(*p.mapped, type, by_source);
  if (p.disk) return disk_peer_count_scan(*p.disk, type, by_source, deadline);
  return PeerCounts{};
}

}  // namespace tarnel::engine
