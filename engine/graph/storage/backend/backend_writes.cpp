/*
 * Adds nodes and edges to whichever kind of graph a backend holds, installs column stores and
 * folds a fork into a Memory graph. Each public write picks its branch by testing the alternatives
 * of the handle. A Recording wrapper is peeled off first: the add runs again on its inner backend,
 * and the wrapper then logs the outcome. Memory and Mapped graphs go through make_private before
 * they change and share the slot graph templates, which check, reserve, insert and journal in that
 * order. Disk graphs have their own insert routines.
 */
#include "engine/graph/storage/backend/backend_writes.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/graph/storage/disk/disk_changes.h"
#include "engine/graph/storage/disk/disk_inserts.h"
#include "engine/graph/storage/growth_guard.h"
#include "engine/graph/storage/backend/sole_owner.h"

namespace tarnel::engine {
namespace {

IoError no_node_index_left() {
  return IoError::invalid_input("the graph has no node index left: every u32 index is in use");
}
IoError no_edge_index_left() {
  return IoError::invalid_input("the graph has no edge index left: every u32 index is in use");
}

// Replacing a disk graph's store changes the stored values of every node of the type: the stored
// property indexes must stop serving them. (Installing the first store of a type sets up what the
// directory holds and changes nothing a stored index answered from.)
Status<IoError> note_disk_type_changed(DiskGraph& g, std::uint64_t node_type) {
  if (!g.column_stores.contains(node_type)) return {};
  std::vector<std::uint32_t> nodes;
  // The cap at kNoIndex keeps the 32-bit counter from wrapping: the loop ends at kNoIndex at the
  // latest, and that value names no node.
  const std::uint64_t bound = std::min<std::uint64_t>(g.node_bound(), kNoIndex);
  for (std::uint32_t n = 0; n < bound; ++n) {
    // An index without a live node has no type and is passed over, so gaps in the index range do
    // no harm.
    const auto type = disk_node_type(g, n);
    if (type && type->value() == node_type) nodes.push_back(n);
  }
  return disk_note_node_changes(g, nodes);
}

// A null handle gets a new graph, a sole holder keeps its graph uncopied, and a shared handle is
// pointed at a copy. Callers must work through the returned pointer, because one taken from the
// handle earlier may still lead to the graph that others hold.
template <class Graph>
Result<Graph*, IoError> make_graph_private(std::shared_ptr<Graph>& handle) {
  if (!handle) {
    return guard_growth([&]() -> Result<Graph*, IoError> {
      handle = std::make_shared<Graph>();
      return handle.get();
    });
  }
  if (sole_owner(handle)) return handle.get();
  return guard_growth([&]() -> Result<Graph*, IoError> {
    // The copy is complete before the handle changes: a failed copy leaves the shared graph.
    auto copy = std::make_shared<Graph>(*handle);
    handle = std::move(copy);
    return handle.get();
  });
}

// Room for one more event, so that journaling after the insert cannot fail halfway.
void reserve_one_event(ChangeJournal* journal) {
  if (journal) journal->events.reserve(journal->events.size() + 1);
}

// Adds a node to the slot graph of a Memory or Mapped graph, with the index list and journal.
template <class Graph>
Result<std::uint32_t, IoError> slot_graph_add_node(Graph& g, NodeRecord record) {
  // Refusing here, before the journal or the graph is touched, means a full index space costs
  // nothing to undo.
  if (!g.graph.node_index_left()) return std::unexpected(no_node_index_left());
  ChangeJournal* journal = g.journal.get();
  reserve_one_event(journal);
  // The type is read now because the record is moved into the graph on the next line, while the
  // journal entry needs it afterwards.
  const InternedKey node_type = record.node_type;
  const std::uint32_t node = g.graph.add_node(std::move(record));
  // In compact mode the index list gives up one entry per insert. The test for empty is needed
  // because pop_back on an empty vector is undefined.
  if (g.compact && !g.node_index_list.empty()) g.node_index_list.pop_back();
  if (journal) journal_node_added(*journal, node, node_type);
  return node;
}

IoError dead_endpoint(std::uint32_t source, std::uint32_t target) {
  return IoError::invalid_input(
      fmt::format("cannot add an edge from node {} to node {}: both endpoints must be live nodes",
                  source, target));
}

// Expects a graph that is already private. Endpoints are checked before index space, so a call
// that fails on both counts reports the dead endpoint.
template <class Graph>
Result<std::uint32_t, IoError> slot_graph_add_edge(Graph& g, std::uint32_t source,
                                                   std::uint32_t target, EdgeRecord record) {
  if (!g.graph.contains_node(source) || !g.graph.contains_node(target)) {
    return std::unexpected(dead_endpoint(source, target));
  }
  if (!g.graph.edge_index_left()) return std::unexpected(no_edge_index_left());
  ChangeJournal* journal = g.journal.get();
  reserve_one_event(journal);
  // The dereference relies on the checks above: both endpoints are live and an edge index is left.
  const std::uint32_t edge = *g.graph.add_edge(source, target, std::move(record));
  if (g.compact && !g.edge_index_list.empty()) g.edge_index_list.pop_back();
  if (journal) journal_edge_added(*journal, edge);
  return edge;
}

// Places the node just past the fork's bound. With a base bound of 10 and 2 nodes appended, the
// new node gets index 12 and the count becomes 3. The record goes into the overlay and the base is
// not touched, so its other holders see no change.
Result<std::uint32_t, IoError> fork_add_node(ForkedGraph& fork, NodeRecord record) {
  const std::uint64_t index = fork_node_bound(fork);
  // The test is made in 64 bits, before the cast, since a larger index would be cut down to one
  // that names another node.
  if (index >= kNoIndex) return std::unexpected(no_node_index_left());
  const auto node = static_cast<std::uint32_t>(index);
  ChangeJournal* journal = fork.journal.get();
  reserve_one_event(journal);
  const InternedKey node_type = record.node_type;
  fork.overlay.insert_or_assign(node, std::move(record));
  // The count rises after the overlay has taken the record. fold_fork_into depends on this: every
  // index from the base bound up to the fork's bound must have an overlay entry, or the fold is
  // refused.
  ++fork.appended_count;
  if (fork.compact && !fork.node_index_list.empty()) fork.node_index_list.pop_back();
  if (journal) journal_node_added(*journal, node, node_type);
  return node;
}

// Takes the hash-index entry of an added element out and lists it as retired, unless its tag
// says it needs no undo.
void retire_index_entry(RecordingBackend& wrapper, std::uint32_t target_kind, std::uint32_t index) {
  if (!wrapper.index_flag) return;
  const auto it = wrapper.index.find(recording_index_key(target_kind, index));
  if (it == wrapper.index.end()) return;
  const RecordingIndexValue value = it->second;
  wrapper.index.erase(it);
  if (value.tag != kRetiredTagSkip) {
    // The journal's present length is the position of the event that the callers append next. With
    // 4 events logged, the retired entry stores 4, and the added event becomes number 4 counted
    // from zero.
    wrapper.retired.push_back({target_kind, index, wrapper.journal.size(), value});
  }
}

// The insert comes first because the index is not known before it. The identity event, if any, is
// logged next, then the index entry is retired, then the addition is logged. Moving the retire
// step ahead of the identity event would tie the entry to the wrong journal position.
Result<std::uint32_t, IoError> recording_add_node(RecordingBackend& wrapper, NodeRecord record) {
  // Must be asked before the record is moved into the inner backend. A record without its own
  // property map gets no identity event.
  const bool own_map = record.own_properties() != nullptr;
  TARNEL_TRY(const std::uint32_t node, backend_add_node(wrapper.inner, std::move(record)));
  return guard_growth([&]() -> Result<std::uint32_t, IoError> {
    if (wrapper.detail && own_map) {
      auto type = backend_node_type(wrapper.inner, node);
      auto id = backend_node_id_value(wrapper.inner, node);
      if (type && id) wrapper.journal.emplace_back(RecordedNodeIdentity{node, *type, *id});
    }
    retire_index_entry(wrapper, 0, node);
    wrapper.journal.emplace_back(RecordedNodeAdded{node});
    return node;
  });
}

// Follows the sequence of recording_add_node. The identity event needs the type and id of both
// endpoints: if any of the four is absent it is left out, while the addition is still logged.
Result<std::uint32_t, IoError> recording_add_edge(RecordingBackend& wrapper, std::uint32_t source,
                                                  std::uint32_t target, EdgeRecord record) {
  const InternedKey connection_type = record.connection_type;
  // This call may collapse a fork inside the wrapper. Node indexes survive that, so source and
  // target still name the same nodes in the lookups below.
  TARNEL_TRY(const std::uint32_t edge,
             backend_add_edge(wrapper.inner, source, target, std::move(record)));
  return guard_growth([&]() -> Result<std::uint32_t, IoError> {
    if (wrapper.detail) {
      auto source_type = backend_node_type(wrapper.inner, source);
      auto source_id = backend_node_id_value(wrapper.inner, source);
      auto target_type = backend_node_type(wrapper.inner, target);
      auto target_id = backend_node_id_value(wrapper.inner, target);
      if (source_type && source_id && target_type && target_id) {
        wrapper.journal.emplace_back(RecordedEdgeIdentity{source, target, connection_type,
                                                          *source_type, std::move(*source_id),
                                                          *target_type, std::move(*target_id)});
      }
    }
    retire_index_entry(wrapper, 1, edge);
    wrapper.journal.emplace_back(RecordedEdgeAdded{edge});
    return edge;
  });
}

}  // namespace

Result<MemoryGraph*, IoError> make_private(MemoryGraphHandle& handle) {
  return make_graph_private(handle);
}
Result<MappedGraph*, IoError> make_private(MappedGraphHandle& handle) {
  return make_graph_private(handle);
}

Result<std::uint32_t, IoError> backend_add_node(GraphBackend& backend, NodeRecord record) {
  // A wrapper leaves early, and recording_add_node calls back here with the inner backend. Nested
  // wrappers therefore each log the insert, the innermost first.
  if (auto* wrapper = std::get_if<std::unique_ptr<RecordingBackend>>(&backend.handle);
      wrapper && *wrapper) {
    return recording_add_node(**wrapper, std::move(record));
  }
  return guard_growth([&]() -> Result<std::uint32_t, IoError> {
    // The pointer inside the handle may be null, hence the second test. A null fork falls through
    // to the error at the end, whereas a null Memory or Mapped handle is given an empty graph by
    // make_private.
    if (auto* fork = std::get_if<std::unique_ptr<ForkedGraph>>(&backend.handle); fork && *fork) {
      return fork_add_node(**fork, std::move(record));
    }
    if (auto* mapped = std::get_if<MappedGraphHandle>(&backend.handle)) {
      TARNEL_TRY(MappedGraph * g, make_private(*mapped));
      // The string indexes do not know the new node, so both are dropped. This has to follow
      // make_private, or the indexes of a graph that others still share would be emptied.
      g->pair_string_indexes.clear();
      g->property_string_indexes.clear();
      return slot_graph_add_node(*g, std::move(record));
    }
    if (auto* memory = std::get_if<MemoryGraphHandle>(&backend.handle)) {
      TARNEL_TRY(MemoryGraph * g, make_private(*memory));
      return slot_graph_add_node(*g, std::move(record));
    }
    if (auto* disk = std::get_if<std::unique_ptr<DiskGraph>>(&backend.handle); disk && *disk) {
      return disk_insert_node(**disk, std::move(record));
    }
    return std::unexpected(IoError::invalid_input("the graph has no storage to add a node to"));
  });
}

Result<std::uint32_t, IoError> backend_add_edge(GraphBackend& backend, std::uint32_t source,
                                                std::uint32_t target, EdgeRecord record) {
  if (auto* wrapper = std::get_if<std::unique_ptr<RecordingBackend>>(&backend.handle);
      wrapper && *wrapper) {
    return recording_add_edge(**wrapper, source, target, std::move(record));
  }
  // None of the branches below takes a fork, so it must have become a Memory graph by now. For
  // other kinds the call changes nothing.
  TARNEL_TRY_VOID(flatten_fork(backend));
  return guard_growth([&]() -> Result<std::uint32_t, IoError> {
    if (auto* mapped = std::get_if<MappedGraphHandle>(&backend.handle)) {
      TARNEL_TRY(MappedGraph * g, make_private(*mapped));
      g->connection_indexes.clear();
      return slot_graph_add_edge(*g, source, target, std::move(record));
    }
    if (auto* memory = std::get_if<MemoryGraphHandle>(&backend.handle)) {
      TARNEL_TRY(MemoryGraph * g, make_private(*memory));
      // A new edge alters the counts per peer, so cached ones cannot stay. Node inserts leave this
      // cache alone, because a new node has no edges yet.
      clear_peer_count_cache(g->peer_counts);
      return slot_graph_add_edge(*g, source, target, std::move(record));
    }
    if (auto* disk = std::get_if<std::unique_ptr<DiskGraph>>(&backend.handle); disk && *disk) {
      // The same rule as the slot graphs: adjacency never names a node that does not exist.
      if (!disk_node_type(**disk, source) || !disk_node_type(**disk, target)) {
        return std::unexpected(dead_endpoint(source, target));
      }
      return disk_insert_edge(
          **disk, source, target,
          DiskEdgeData{record.properties.to_list(), record.connection_type.value()});
    }
    return std::unexpected(IoError::invalid_input("the graph has no storage to add an edge to"));
  });
}

Status<IoError> flatten_fork(GraphBackend& backend) {
  // Wrappers are looked through here, so they stay in place and the backend inside them is what
  // gets replaced.
  GraphBackend& resolved = resolve_mut(backend);
  auto* slot = std::get_if<std::unique_ptr<ForkedGraph>>(&resolved.handle);
  if (!slot || !*slot) return {};
  ForkedGraph& fork = **slot;
  // Must be computed while the base is still attached: fork_node_bound reads it, and the sole
  // holder branch below lets it go.
  const std::uint64_t end = fork_node_bound(fork);
  TARNEL_TRY(MemoryGraph target, guard_growth([&]() -> Result<MemoryGraph, IoError> {
               if (!fork.base) return MemoryGraph{};
               if (sole_owner(fork.base)) {
                 // Room for the appended nodes before the base is taken apart, so that the fold
                 // cannot fail for want of memory once it has begun.
                 fork.base->graph.reserve_nodes(end);
                 MemoryGraph taken = std::move(*fork.base);
                 fork.base.reset();
                 return taken;
               }
               // Other holders keep the base untouched; the copy has empty caches and no journal.
               return MemoryGraph(*fork.base);
             }));
  TARNEL_TRY(MemoryGraph folded, fold_fork_into(fork, std::move(target)));
  // The assignment destroys the ForkedGraph that fork refers to, so that reference must not be
  // used from here on.
  resolved = GraphBackend::memory(std::move(folded));
  return {};
}

// Each branch finds the table of its kind, and the single assignment below then serves them all.
Status<IoError> backend_column_store_set(GraphBackend& backend, std::uint64_t node_type,
                                         ColumnStoreHandle store) {
  GraphBackend& resolved = resolve_mut(backend);
  return guard_growth([&]() -> Status<IoError> {
    ColumnStoreTable* table = nullptr;
    if (auto* fork = std::get_if<std::unique_ptr<ForkedGraph>>(&resolved.handle); fork && *fork) {
      // A fork changes its own table, so the base keeps its stores for its other holders.
      table = &(*fork)->column_stores;
    } else if (auto* mapped = std::get_if<MappedGraphHandle>(&resolved.handle)) {
      TARNEL_TRY(MappedGraph * g, make_private(*mapped));
      table = &g->column_stores;
    } else if (auto* memory = std::get_if<MemoryGraphHandle>(&resolved.handle)) {
      TARNEL_TRY(MemoryGraph * g, make_private(*memory));
      table = &g->column_stores;
    } else if (auto* disk = std::get_if<std::unique_ptr<DiskGraph>>(&resolved.handle);
               disk && *disk) {
      // Has to run before the assignment below. Afterwards the table would contain the type in
      // every case, and a first store could not be told from a replacement.
      TARNEL_TRY_VOID(note_disk_type_changed(**disk, node_type));
      table = &(*disk)->column_stores;
    }
    if (!table) return {};
    table->insert_or_assign(node_type, std::move(store));
    return {};
  });
}

}  // namespace tarnel::engine
