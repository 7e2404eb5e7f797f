#pragma once
// The disk storage backend: a graph whose topology lives in compressed-sparse-row arrays mapped
// from a disk-graph directory and never written.
//
// Node i's outgoing entries are out_edges[out_offsets[i] .. out_offsets[i+1]) (incoming likewise);
// a node index i with i + 1 at or past the offsets length has no stored entries. Nodes and edges
// added after opening go to in-memory side tables (appended slots and endpoints, slot overrides,
// overflow adjacency lists) that every accessor consults together with the arrays.
//
// The arrays come from files: every read is bounds-checked. A range whose offsets run backwards or
// past the entry array reads as empty, an endpoint index past the edge bound reads as a deleted
// edge, so a damaged directory gives empty answers instead of stopping the host process.
//
// Thread safety: the accessors only read and take no lock; they may run concurrently. Changes
// need exclusive access to the graph.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/deadline.h"
#include "engine/base/result.h"
#include "engine/datatypes/interner.h"
#include "engine/graph/storage/column_reads.h"
#include "engine/graph/storage/direction.h"
#include "engine/graph/storage/disk/disk_arrays.h"
#include "engine/graph/storage/disk/edge_property_store.h"
#include "engine/graph/storage/disk/graph_property_index.h"
#include "engine/graph/storage/disk/keep_alive_arena.h"
#include "engine/graph/storage/disk/pending_edges.h"
#include "engine/graph/storage/node_record.h"
#include "engine/graph/storage/query_timeout.h"
#include "engine/graph/storage/seeded_hash.h"

namespace tarnel::engine {

using KeepAliveArena = disk::BasicKeepAliveArena<NodeRecord, EdgeRecord>;

struct DiskGraph {
  DiskArrays arrays;

  // Side tables.
  std::vector<NodeSlot> appended_node_slots;   // index = node_slots length + position
  std::vector<std::uint32_t> free_node_slots;  // reused last-in, first-out
  std::vector<std::uint32_t> free_edge_slots;
  std::vector<EdgeEndpoint> appended_edge_endpoints;  // index = edge_endpoints length + position
  std::filesystem::path directory;
  U32Map<NodeSlot> node_slot_overrides;  // for indexes below the node_slots length only
  U32Set deleted_edges;
  ColumnStoreTable column_stores;
  EdgePropertyStore edge_properties;
  U32Map<std::vector<CsrEntry>> out_overflow;  // keyed by source, insertion order
  U32Map<std::vector<CsrEntry>> in_overflow;   // keyed by target, insertion order
  std::shared_ptr<KeepAliveArena> arena = KeepAliveArena::create();
  // Records materialised for change, written back by the next flush (disk_changes.h).
  U32Map<EdgeRecord> dirty_edges;
  U32Map<NodeRecord> dirty_nodes;
  // Edges added in deferred-bulk mode: indexes edge bound .. next_edge_idx.
  PendingEdges pending_edges;
  // Stored property-index handles and the change tracker that decides when they are stale; writers
  // that change nodes report them (disk_note_node_changes). Made when the directory is opened.
  std::unique_ptr<PropertyIndexCaches> property_indexes;

  std::uint64_t node_count = 0;
  std::uint64_t edge_count = 0;
  std::uint32_t next_edge_idx = 0;
  bool csr_sorted_by_type = false;
  bool has_tombstones = true;
  bool deferred_bulk = false;
  std::uint32_t sealed_nodes_bound = 0;
  // The private directory that decompressed array copies live in (empty when none was needed).
  std::filesystem::path zst_cache_dir;
  // Set (through std::atomic_ref) by the first read of the stored incoming adjacency as whole
  // lists, which reads the array files and leaves the mappings untouched; the reads after it go
  // through the mappings, whose pages they then bring in once (algorithms/stored_in_lists.h).
  mutable std::uint8_t in_lists_read = 0;

  [[nodiscard]] std::uint64_t node_bound() const {
    return arrays.node_slots.size() + appended_node_slots.size();
  }
  [[nodiscard]] std::uint64_t edge_bound() const {
    return arrays.edge_endpoints.size() + appended_edge_endpoints.size();
  }
};

// Half-open position range within an entry array.
struct CsrRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  [[nodiscard]] std::uint64_t size() const { return end - begin; }
  [[nodiscard]] bool empty() const { return begin == end; }
};

// The slot of a node index; the all-zero slot past the node bound.
[[nodiscard]] NodeSlot disk_node_slot(const DiskGraph& g, std::uint32_t node);
// The type of a live node below the node bound.
[[nodiscard]] std::optional<InternedKey> disk_node_type(const DiskGraph& g, std::uint32_t node);
// The endpoint record of an edge index: a pending edge for an index from the edge bound up to
// `next_edge_idx`; the deleted record for a deleted edge and for an index past both.
[[nodiscard]] EdgeEndpoint disk_edge_endpoint(const DiskGraph& g, std::uint32_t edge);
// The connection type of the edge at `position` of the direction's entry array; all ones for a
// hole, an edge past the edge bound, a deleted edge or a position past the array.
[[nodiscard]] std::uint64_t csr_entry_connection_type(const DiskGraph& g, Direction dir,
                                                      std::uint64_t position);
// The node's stored entry range in a direction (empty when the offsets do not describe one).
[[nodiscard]] CsrRange disk_csr_range(const DiskGraph& g, std::uint32_t node, Direction dir);
// Requires `csr_sorted_by_type`: the part of `range` whose edges have type t.
[[nodiscard]] CsrRange narrow_csr_range(const DiskGraph& g, Direction dir, CsrRange range,
                                        std::uint64_t t);
// The entry at a position of a range returned above.
[[nodiscard]] CsrEntry disk_csr_entry(const DiskGraph& g, Direction dir, std::uint64_t position);
// The node's overflow list in a direction, or nullptr.
[[nodiscard]] const std::vector<CsrEntry>* disk_overflow_list(const DiskGraph& g,
                                                              std::uint32_t node, Direction dir);

// Calls visit(node, peer, edge) for the node's outgoing stored entries of type t until it returns
// false; false when the visitor stopped the walk. Overflow lists are not visited.
bool csr_visit_edges_of_type(
    const DiskGraph& g, std::uint32_t node, std::uint64_t t,
    const std::function<bool(std::uint32_t, std::uint32_t, std::uint32_t)>& visit);

// (peer, edge) pairs of the node in a direction: stored entries, then the overflow list.
[[nodiscard]] std::vector<std::pair<std::uint32_t, std::uint32_t>> disk_edges_collect(
    const DiskGraph& g, std::uint32_t node, Direction dir, std::optional<std::uint64_t> t);
[[nodiscard]] std::vector<std::uint32_t> disk_neighbors(const DiskGraph& g, std::uint32_t node,
                                                        Direction dir);
[[nodiscard]] std::vector<std::uint32_t> disk_neighbors_undirected(const DiskGraph& g,
                                                                   std::uint32_t node);

// The number of the node's edges in a direction that pass the filters, or "Query timed out".
[[nodiscard]] Result<std::uint64_t, std::string> disk_count_node_edges(
    const DiskGraph& g, std::uint32_t node, Direction dir, std::optional<std::uint64_t> t,
    std::optional<std::uint64_t> peer_type, bool exclude_self_loops, Deadline deadline);

// The distinct source nodes with outgoing edges of type t, ascending; none when the graph has
// neither a connection-type index nor outgoing overflow lists. `limit` caps the indexed part.
[[nodiscard]] std::optional<std::vector<std::uint32_t>> disk_type_source_nodes(
    const DiskGraph& g, std::uint64_t t, std::optional<std::uint64_t> limit);

// Whether every edge index below the edge bound names a live edge: nothing was deleted since
// opening, and the graph has no tombstones (by its flag, or because it holds as many live edges
// as endpoint records and no pending ones).
[[nodiscard]] bool disk_edges_all_live(const DiskGraph& g);

// A cursor over one node's edges in a direction: stored entries, then the overflow list.
//
// When every stored entry names a live edge (`disk_edges_all_live`) and each node's entries are
// sorted by type, the stored entries are walked by runs of one type: a run's type is read from
// its first entry's endpoint and its end found by bisection, so a node's edges cost a few
// endpoint reads per type rather than one per edge. An incoming list, whose edges lie scattered
// over the endpoint array, is then as cheap to walk as an outgoing one.
struct DiskEdgeCursor {
  const DiskGraph* graph = nullptr;
  Direction direction = Direction::Outgoing;
  std::optional<std::uint64_t> type_filter;
  bool check_type = false;  // stored entries need their type compared
  bool by_runs = false;     // stored entries are walked by type runs (above)
  CsrRange range;
  std::uint64_t position = 0;
  // The type of the stored entries before `run_end`, from the run's start on.
  std::uint64_t run_type = 0;
  std::uint64_t run_end = 0;
  const std::vector<CsrEntry>* overflow = nullptr;
  std::size_t overflow_position = 0;
  std::uint32_t node = 0;
};

struct EdgeStep {
  std::uint32_t edge = 0;
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  std::uint64_t connection_type = 0;
  friend bool operator==(const EdgeStep&, const EdgeStep&) = default;
};

[[nodiscard]] DiskEdgeCursor disk_edge_cursor(const DiskGraph& g, std::uint32_t node, Direction dir,
                                              std::optional<std::uint64_t> t);
// The next live edge of the cursor, or none at the end.
[[nodiscard]] std::optional<EdgeStep> disk_edge_cursor_next(DiskEdgeCursor& cursor);

}  // namespace tarnel::engine
