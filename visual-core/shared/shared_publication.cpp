/*
 * Reads a session's view under its read lock and copies it into self-contained results for
 * publishing. The full slice walks the slot table once for nodes and tombstones and once more for
 * edges; the snapshot wraps that slice with the view's revisions, history and settings. For a live
 * session the view is first pinned into a private session value, and the snapshot is built on
 * that, away from the live lock.
 */
#include "visual-core/shared/shared_publication.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/history/history_recording.h"
#include "visual-core/slots/spiral_positions.h"
#include "visual-core/view/node_key.h"

namespace tarnel::visual {

namespace {

// With a null graph the node still carries its handle, slot, type and title from the slot entry;
// its typed key stays missing and its plain key unset.
SliceNode shared_slice_node(const engine::DirGraph* graph, const std::string& generation,
                            std::uint32_t slot, const SlotEntry::Node& entry) {
  SliceNode node;
  node.handle = NodeHandle{generation, entry.node};
  node.slot = slot;
  node.node_id = entry.node;
  node.node_type = entry.node_type;
  node.title = entry.title;
  node.typed_key = RecordCell::missing();
  if (graph != nullptr) {
    node.typed_key = node_typed_key(*graph, entry.node);
    if (const std::optional<engine::Value> id = view_node_id_value(*graph, entry.node)) {
      node.key = plain_key_of(*id);
    }
  }
  return node;
}

std::string shared_decimal(std::uint64_t value) { return std::to_string(value); }

}  // namespace

std::expected<FullSlice, CoreError> session_full_slice(const Session& session) {
  auto guard = session_read_lock(session);
  if (!guard) return std::unexpected(std::move(guard).error());
  const SlotTable& slots = guard->view().slots;
  const engine::DirGraph* graph = session.store().get();

  FullSlice full;
  GraphSliceMeta& slice = full.slice;
  slice.kind = MutationKind::Sync;
  slice.first_slot = 0;
  // Two floats per slot, so slot n has its pair at 2n and 2n + 1.
  full.points = spiral_slot_positions(0, slots.next_slot);
  // The slice nodes depend only on the graph and the entries: the ones built last for the same
  // entries are copied instead of read again from the graph.
  SessionMemo& memo = session.memo();
  std::shared_ptr<const std::vector<SliceNode>> known = memo.full_slice_nodes(slots.entries);
  // The loop below still runs when the nodes are known, because the tombstones and their points
  // are not in the memo.
  if (known) slice.nodes = *known;
  for (std::size_t slot = 0; slot < slots.entries.size(); ++slot) {
    const SlotEntry& entry = slots.entries[slot];
    const auto number = static_cast<std::uint32_t>(slot);
    if (const auto* node = entry.as<SlotEntry::Node>()) {
      if (!known) {
        slice.nodes.push_back(shared_slice_node(graph, session.generation(), number, *node));
      }
    } else if (entry.is_tombstone()) {
      slice.tombstones.push_back(number);
      // Slot 3 writes indexes 6 and 7, which needs at least 8 floats. An entry beyond the
      // generated points is listed as a tombstone but writes no point.
      if (2 * slot + 1 < full.points.size()) {
        full.points[2 * slot] = std::numeric_limits<float>::quiet_NaN();
        full.points[2 * slot + 1] = std::numeric_limits<float>::quiet_NaN();
      }
    }
  }
  // Stored only when freshly built, as a copy, because `slice.nodes` itself leaves with the
  // result.
  if (!known) {
    memo.remember_full_slice_nodes(slots.entries,
                                   std::make_shared<const std::vector<SliceNode>>(slice.nodes));
  }
  slice.edges = slots.edges;
  full.links.reserve(2 * slots.edges.size());
  for (const ViewEdge& edge : slots.edges) {
    // Links follow the order of `slice.edges`, so edge i has its slots at 2i and 2i + 1.
    full.links.push_back(static_cast<float>(edge.source_slot));
    full.links.push_back(static_cast<float>(edge.target_slot));
  }
  slice.slot_count = slots.next_slot;
  slice.tombstone_count = static_cast<std::uint32_t>(slots.tombstone_count);
  const auto node_count = static_cast<std::uint32_t>(slice.nodes.size());
  const auto edge_count = static_cast<std::uint32_t>(slice.edges.size());
  slice.bound = BoundInfo{node_count, node_count, false};
  slice.link_bound = BoundInfo{edge_count, edge_count, false};
  return full;
}

// The read lock is taken twice, once inside `session_full_slice` and once here, and is free in
// between. Slice and stamp are sure to describe the same view only if nothing commits meanwhile,
// which holds for a private session value.
std::expected<SharedPublication, CoreError> session_snapshot_meta(const Session& session) {
  auto full = session_full_slice(session);
  if (!full) return std::unexpected(std::move(full).error());
  auto guard = session_read_lock(session);
  if (!guard) return std::unexpected(std::move(guard).error());
  const SharedView& view = guard->view();

  SharedPublication publication;
  SharedSnapshotMeta& meta = publication.meta;
  meta.stamp = revision_stamp_new(session.generation(), view.revision);
  // Revisions travel as decimal text, which stays exact above 2^53, where a client reading JSON
  // numbers as doubles would round.
  meta.topology_revision = shared_decimal(view.topology_revision);
  meta.subset_revision = shared_decimal(view.subset_revision);
  meta.content_revision = shared_decimal(view.content_revision);
  meta.saved_view = view.saved_view;
  meta.history = history_listing(view.history);
  meta.presentation = view.presentation;
  meta.slice = std::move(full->slice);
  meta.subset = view.subset;
  meta.appearance = view.appearance;
  meta.appearance_mapping = view.appearance_mapping;
  meta.calculations = view.calculations;
  meta.caption_by = view.caption_by;
  meta.highlighted = view.highlighted;
  meta.selected = view.selected;
  meta.layout_kernel = view.layout_kernel;
  // A layout's points replace the spiral positions but are copied, since the view keeps its
  // layout; the full slice is a local and can give its points away.
  if (view.layout) {
    meta.layout = view.layout->meta;
    publication.points = view.layout->points;
  } else {
    publication.points = std::move(full->points);
  }
  meta.last_slice = view.last_slice;
  publication.links = std::move(full->links);
  return publication;
}

std::expected<SharedPublication, CoreError> session_sync_publication(const Session& session) {
  // The snapshot only reads the view: the live one is pinned, not copied.
  auto pinned = session_pin_view(session);
  if (!pinned) return std::unexpected(std::move(pinned).error());
  // The private value owns the pinned view and lives until the snapshot has been built, so commits
  // to the live session do not reach this read.
  const std::unique_ptr<Session> value = session_with_pinned_view(session, std::move(*pinned));
  return session_snapshot_meta(*value);
}

// Stamp and listing are read under one guard, so the revision in the stamp is the one the listing
// belongs to.
std::expected<SessionHistory, CoreError> session_history(const Session& session) {
  auto guard = session_read_lock(session);
  if (!guard) return std::unexpected(std::move(guard).error());
  const SharedView& view = guard->view();
  return SessionHistory{revision_stamp_new(session.generation(), view.revision),
                        history_listing(view.history)};
}

}  // namespace tarnel::visual
