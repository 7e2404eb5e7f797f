#pragma once
// The storage backend of a graph and the one dispatch through which all engine code reaches nodes
// and edges.
//
// A graph keeps its nodes and edges in exactly one backend: Memory (a slot graph in memory),
// Mapped (the same with mapped column stores and connection indexes), Forked (an overlay of node
// records over a shared Memory graph) or Disk (adjacency arrays mapped from a disk-graph
// directory), possibly inside Recording wrappers that journal what is added through them. Every
// operation below branches on the kind; the Memory and Mapped graphs are shared, copy-on-write
// handles, the other kinds are owned. `resolve` is the one place where Recording wrappers are
// looked through before branching: a wrapper never answers a read itself.
//
// Ownership rule for the shared graphs: they are held only through strong handles (never through
// a weak_ptr), so a writer that holds the backend exclusively and sees a use count of 1 owns the
// graph outright (`sole_owner`).
//
// Node and edge indexes are u32; reads of unknown, vacant or removed indexes give none or empty
// results, never errors. Records handed out by reference borrow the backend: they must not outlive
// it nor be held across a write; Disk records stay valid while the caller's read scope of the
// graph's keep-alive arena is open (`arena_begin_read`).
//
// Thread safety: every read may run concurrently through shared references; writes need the
// backend exclusively.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/base/deadline.h"
#include "engine/base/result.h"
#include "engine/graph/storage/backend/forked_graph.h"
#include "engine/graph/storage/backend/mapped_graph.h"
#include "engine/graph/storage/backend/memory_graph.h"
#include "engine/graph/storage/column_reads.h"
#include "engine/graph/storage/direction.h"
#include "engine/graph/storage/disk/disk_graph.h"
#include "engine/graph/storage/journal/recording_journal.h"
#include "engine/graph/storage/node_record.h"
#include "engine/graph/storage/peer_counts.h"

namespace tarnel::engine {

// The variant tags of a backend as persisted and reported.
enum class BackendKind : std::uint64_t {
  Memory = 0,
  Forked = 1,
  Mapped = 2,
  Disk = 3,
  Recording = 4
};

struct RecordingBackend;

struct GraphBackend {
  using Handle = std::variant<MemoryGraphHandle, MappedGraphHandle, std::unique_ptr<DiskGraph>,
                              std::unique_ptr<ForkedGraph>, std::unique_ptr<RecordingBackend>>;
  Handle handle;

  GraphBackend() = default;
  GraphBackend(Handle h) noexcept;  // NOLINT(google-explicit-constructor): a backend is its handle
  // Defined in one unit, so that the units which only hold a backend do not each compile the
  // teardown of every storage kind.
  ~GraphBackend();
  GraphBackend(GraphBackend&&) noexcept;
  GraphBackend& operator=(GraphBackend&&) noexcept;

  [[nodiscard]] BackendKind kind() const;
  static GraphBackend memory(MemoryGraph graph);
  static GraphBackend mapped(MappedGraph graph);
  static GraphBackend disk(std::unique_ptr<DiskGraph> graph);
  static GraphBackend forked(ForkedGraph fork);
  // Wraps `inner` in a Recording backend with an empty journal and both flags off.
  static GraphBackend recording(GraphBackend inner);
};

// A wrapper that journals the nodes and edges added through it; reads go to `inner`.
struct RecordingBackend {
  GraphBackend inner;
  std::vector<RecordingEntry> journal;
  std::vector<RetiredIndexEntry> retired;
  RecordingHashIndex index;
  bool detail = false;      // insertions also journal the identity of what they add
  bool index_flag = false;  // insertions retire the hash-index entry of what they add
};

// The backend that answers reads for `backend` (Recording wrappers looked through).
[[nodiscard]] const GraphBackend& resolve(const GraphBackend& backend);
[[nodiscard]] GraphBackend& resolve_mut(GraphBackend& backend);
// The fork of a Forked backend (wrappers looked through), else nullptr.
[[nodiscard]] const ForkedGraph* backend_forked_graph(const GraphBackend& backend);
// The disk graph of a Disk backend, else nullptr.
[[nodiscard]] const DiskGraph* backend_disk_graph(const GraphBackend& backend);

// The borrowed view of one node that property reads use: its record, and for a columnar record
// whose type has a store, that store and the row.
struct NodeView {
  const NodeRecord* record = nullptr;
  const ColumnStore* store = nullptr;
  std::uint32_t row = 0;
};

// --- Nodes -------------------------------------------------------------------------------------

// The node's record (retained in the arena for Disk); nullptr when the node is not live.
[[nodiscard]] const NodeRecord* backend_node_slot(const GraphBackend& backend, std::uint32_t node);
[[nodiscard]] std::optional<NodeView> storage_resolve_node(const GraphBackend& backend,
                                                           std::uint32_t node);
// The same view without keeping anything alive in the arena: a disk node's record is put together
// in `scratch` with only its type and row, its id and title left as the placeholders that view
// reads resolve from the type's columns (reading through the view equals reading the retained
// record). The view is valid until `scratch` is reused; other backends ignore `scratch`.
[[nodiscard]] std::optional<NodeView> storage_view_node(const GraphBackend& backend,
                                                        std::uint32_t node, NodeRecord& scratch);
[[nodiscard]] std::optional<InternedKey> backend_node_type(const GraphBackend& backend,
                                                           std::uint32_t node);
// One past the highest node index the backend can hold a node at (its node-slot count; a fork's
// base count plus its own nodes): no live node has this index or a higher one.
[[nodiscard]] std::uint64_t backend_node_bound(const GraphBackend& backend);
[[nodiscard]] std::optional<Value> backend_node_id_value(const GraphBackend& backend,
                                                         std::uint32_t node);
[[nodiscard]] std::optional<Value> backend_node_title_value(const GraphBackend& backend,
                                                            std::uint32_t node);
[[nodiscard]] std::optional<Value> backend_node_property_value(const GraphBackend& backend,
                                                               std::uint32_t node, InternedKey key);

// The live node indexes of a backend, ascending.
class NodeIndexIter {
 public:
  [[nodiscard]] std::optional<std::uint32_t> next();

 private:
  friend NodeIndexIter backend_node_iter(const GraphBackend& backend);
  const StableGraph* slots_ = nullptr;  // Memory, Mapped, the base of a fork
  const DiskGraph* disk_ = nullptr;     // Disk
  std::uint64_t position_ = 0;
  std::uint64_t end_ = 0;
  // Forked: base slots below the base bound, then every index up to the appended end.
  bool forked_ = false;
  std::uint64_t appended_end_ = 0;
};

[[nodiscard]] NodeIndexIter backend_node_iter(const GraphBackend& backend);
[[nodiscard]] std::vector<std::uint32_t> collect_node_indices(NodeIndexIter iter);
// The number of live nodes, from the graph's own counter; a fork counts its nodes one by one.
[[nodiscard]] std::uint64_t backend_node_count(const GraphBackend& backend);

// --- Column stores -----------------------------------------------------------------------------

// The shared store of a node type in the backend's table, or nullptr.
[[nodiscard]] const ColumnStoreHandle* backend_column_store_get(const GraphBackend& backend,
                                                                std::uint64_t node_type);
[[nodiscard]] const ColumnStore* backend_type_columns(const GraphBackend& backend,
                                                      std::uint64_t node_type);
// A live disk node's column store and row, for reading its cells in place; none for a free or
// missing node and on the other backends.
struct DiskNodeColumns {
  const ColumnStore* store = nullptr;
  std::uint32_t row = 0;
};
[[nodiscard]] std::optional<DiskNodeColumns> backend_disk_node_columns(const GraphBackend& backend,
                                                                       std::uint32_t node);
// The (type key, store) entries of the backend's table, in table order.
[[nodiscard]] std::vector<std::pair<std::uint64_t, ColumnStoreHandle>> backend_column_stores_iter(
    const GraphBackend& backend);

// --- Edges -------------------------------------------------------------------------------------

// The edge's record (retained in the arena for Disk); nullptr when the edge is not live.
[[nodiscard]] const EdgeRecord* backend_edge_record(const GraphBackend& backend,
                                                    std::uint32_t edge);

// The value under `key` of a live edge's properties, the first pair with that key as in its
// record; a Disk edge's is read from the mapped entry without building the record. None when the
// edge is not live or lacks the property.
[[nodiscard]] std::optional<Value> backend_edge_property(const GraphBackend& backend,
                                                         std::uint32_t edge, InternedKey key);
// The same value borrowed, null where the above answers none. From a slot-graph backend's record
// it stays valid while the backend is not written; a Disk edge's value lives in memory of the
// calling thread and stays valid only until that thread reads an edge property again.
[[nodiscard]] const Value* backend_edge_property_borrowed(const GraphBackend& backend,
                                                          std::uint32_t edge, InternedKey key);

// One step of an edge cursor: the edge, its endpoints, its connection type, and for slot-graph
// backends its record (Disk callers materialise it with `disk_edge_weight` when needed).
struct EdgeCursorStep {
  EdgeStep edge;
  const EdgeRecord* record = nullptr;
};

// A cursor over one node's edges in one direction. Slot-graph backends yield every edge of the
// node's list, newest first, whatever type was asked for (callers test the type); Disk yields the
// live edges of the type, stored entries first, then the edges added since opening.
class NodeEdgeCursor {
 public:
  [[nodiscard]] std::optional<EdgeCursorStep> next();

 private:
  friend NodeEdgeCursor storage_edges_directed_iter(const GraphBackend&, std::uint32_t, Direction,
                                                    std::optional<std::uint64_t>);
  const StableGraph* slots_ = nullptr;
  std::uint32_t next_edge_ = kNoIndex;
  Direction direction_ = Direction::Outgoing;
  std::optional<DiskEdgeCursor> disk_;
};

[[nodiscard]] NodeEdgeCursor backend_node_edges(const GraphBackend& backend, std::uint32_t node,
                                                Direction dir);
[[nodiscard]] NodeEdgeCursor storage_edges_directed_iter(const GraphBackend& backend,
                                                         std::uint32_t node, Direction dir,
                                                         std::optional<std::uint64_t> type);
[[nodiscard]] NodeEdgeCursor storage_outgoing_edges_iter(const GraphBackend& backend,
                                                         std::uint32_t node);
// (peer, edge) pairs of the node in a direction, of the given type when one is given.
[[nodiscard]] std::vector<std::pair<std::uint32_t, std::uint32_t>> storage_edges_boxed_iter(
    const GraphBackend& backend, std::uint32_t node, Direction dir,
    std::optional<std::uint64_t> type);
// The peers of the node's edges in a direction (of the type when one is given), once per edge, in
// adjacency order.
[[nodiscard]] std::vector<std::uint32_t> storage_edges_collect(const GraphBackend& backend,
                                                               std::uint32_t node, Direction dir,
                                                               std::optional<std::uint64_t> type);
// Peers along the node's edges in a direction, once per edge.
[[nodiscard]] std::vector<std::uint32_t> storage_neighbors(const GraphBackend& backend,
                                                           std::uint32_t node, Direction dir);
// Peers along both directions; a self-loop yields the node once on slot-graph backends.
[[nodiscard]] std::vector<std::uint32_t> storage_neighbors_undirected(const GraphBackend& backend,
                                                                      std::uint32_t node);

// --- Counts ------------------------------------------------------------------------------------

// Edges of a node in a direction that have the type and whose peer has the node type; self-loops
// count. "Query timed out" when the deadline passes.
[[nodiscard]] Result<std::uint64_t, std::string> storage_count_node_edges(
    const GraphBackend& backend, std::uint32_t node, Direction dir,
    std::optional<std::uint64_t> type, std::optional<std::uint64_t> peer_type, Deadline deadline);
// Target-keyed peer counts of a type, when the backend can give them without a scan.
[[nodiscard]] std::optional<PeerCounts> backend_peer_counts(const GraphBackend& backend,
                                                            std::uint64_t type);
// Peer counts of a type keyed by source or target, scanning where needed.
[[nodiscard]] Result<PeerCounts, std::string> backend_peer_counts_scan(const GraphBackend& backend,
                                                                       std::uint64_t type,
                                                                       bool by_source,
                                                                       Deadline deadline);

// --- Read scopes -------------------------------------------------------------------------------

// Opens a read scope of a Disk backend's keep-alive arena; none for other backends.
[[nodiscard]] std::optional<KeepAliveArena::ReadScope> arena_begin_read(
    const GraphBackend& backend);

}  // namespace tarnel::engine
