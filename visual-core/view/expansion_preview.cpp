/*
 * Counts, by relationship, peer type and direction, what expanding a slot could bring, reading the
 * graph and leaving the view alone. A type slot is answered from the graph's type connectivity
 * alone. A node slot starts from those same entries, recounts each over the node's own relations
 * and drops the empty ones. The slot's kind picks the path, and the entry counts are then summed
 * into one total.
 */
#include "visual-core/view/expansion_preview.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/dir_graph_caches.h"
#include "visual-core/graph_reads/engine_invariant.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_slots.h"

namespace tarnel::visual {

namespace {

// Clamps before the cast: 4294967296 would otherwise wrap to 0 and read as no relations, where
// this gives 4294967295.
std::uint32_t preview_saturated_u32(std::uint64_t value) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

void preview_sort(std::vector<PreviewEntry>& entries) {
  std::stable_sort(
      entries.begin(), entries.end(), [](const PreviewEntry& a, const PreviewEntry& b) {
        if (a.count != b.count) return a.count > b.count;
        return std::tie(a.relationship, a.other_type) < std::tie(b.relationship, b.other_type);
      });
}

}  // namespace

std::expected<std::vector<PreviewEntry>, CoreError> type_expansion_preview(
    const engine::DirGraph& graph, std::string_view type) {
  auto connectivity = engine::type_connectivity(graph);
  if (!connectivity) return std::unexpected(core_error_from_engine_invariant(connectivity.error()));
  std::vector<PreviewEntry> entries;
  for (const engine::ConnectivityTriple& triple : *connectivity) {
    if (triple.count == 0) continue;
    const std::uint32_t count = preview_saturated_u32(triple.count);
    if (triple.src == type) {
      entries.push_back({triple.conn, triple.tgt, count, PreviewDirection::Out});
    }
    // Not an else: a triple from a type to itself must give both entries, out pushed first, and
    // the stable sort relies on that order.
    if (triple.tgt == type) {
      entries.push_back({triple.conn, triple.src, count, PreviewDirection::In});
    }
  }
  preview_sort(entries);
  return entries;
}

std::expected<std::vector<PreviewEntry>, CoreError> node_expansion_preview(
    const engine::DirGraph& graph, std::uint32_t node, std::string_view type) {
  // The type's entries are the only shapes tried, so `type` must be the node's own type, or
  // relations it does have go uncounted.
  TARNEL_TRY(std::vector<PreviewEntry> entries, type_expansion_preview(graph, type));
  const auto read_scope = view_read_scope(graph);
  std::vector<PreviewEntry> kept;
  for (PreviewEntry& entry : entries) {
    const engine::Direction dir = entry.direction == PreviewDirection::Out
                                      ? engine::Direction::Outgoing
                                      : engine::Direction::Incoming;
    const auto count = view_count_node_edges(
        graph, node, dir, engine::InternedKey::of(entry.relationship).value(),
        engine::InternedKey::of(entry.other_type).value(), engine::Deadline::none());
    if (!count) return std::unexpected(CoreError::request(count.error()));
    if (*count == 0) continue;
    // The type-wide count gives way to the node's own, so the earlier order no longer holds:
    // entries of 90 and 40 may become 1 and 3, hence the second sort.
    entry.count = preview_saturated_u32(*count);
    kept.push_back(std::move(entry));
  }
  preview_sort(kept);
  return kept;
}

std::expected<ExpansionPreview, CoreError> expansion_preview(const Session& session,
                                                             std::uint32_t slot) {
  TARNEL_TRY(const SlotEntry entry, session_slot_entry(session, slot));
  const engine::DirGraph& graph = *session.store();
  ExpansionPreview preview;
  preview.slot = slot;
  if (const auto* type = entry.as<SlotEntry::Type>()) {
    TARNEL_TRY(preview.entries, type_expansion_preview(graph, type->name));
    preview.node_type = type->name;
    preview.instance = false;
  } else if (const auto* node = entry.as<SlotEntry::Node>()) {
    TARNEL_TRY(preview.entries, node_expansion_preview(graph, node->node, node->node_type));
    preview.node_type = node->node_type;
    preview.title = node->title;
    preview.instance = true;
  } else {
    return std::unexpected(CoreError::request(
        fmt::format("slot {} was collapsed; there is nothing there to expand", slot)));
  }
  // A type's relationship to its own type is listed out and in, over the same relations: they
  // are counted once.
  std::uint64_t total = 0;
  for (const PreviewEntry& entry_count : preview.entries) {
    // A type with 10 relations to itself lists 10 out and 10 in, and the total takes 10. For a
    // node the two directions are counted separately, so both are added.
    const bool mirrored = !preview.instance && entry_count.direction == PreviewDirection::In &&
                          entry_count.other_type == preview.node_type;
    if (!mirrored) total += entry_count.count;
  }
  // Summed in 64 bits because a few saturated entries together already pass the 32-bit range.
  preview.total_edges = preview_saturated_u32(total);
  return preview;
}

}  // namespace tarnel::visual
