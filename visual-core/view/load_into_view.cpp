/*
 * Adds nodes and relations to a session's slot table under one write lock, or refuses and leaves
 * the table untouched. Cheap count checks come first, then records are built and measured on a
 * copy of the table, then the whole resulting view is measured, and only then does the copy
 * replace the original. The same record builder serves the new nodes and the whole-view measure,
 * so both weigh a node alike. Relations come after nodes because they are stored by slot, and a
 * node that got no slot takes its relations out with it.
 */
#include "visual-core/view/load_into_view.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/base/json/counting_writer.h"
#include "engine/graph/core/dir_graph.h"
#include "visual-core/graph_reads/node_view_fields.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/protocol/wire_slice_records.h"
#include "visual-core/query_cells/bounded_cell.h"
#include "visual-core/query_cells/value_display_text.h"
#include "visual-core/session/session.h"
#include "visual-core/view/node_key.h"

namespace tarnel::visual {

namespace {

CoreError load_refusal(std::string text) { return CoreError::request(std::move(text)); }

CoreError load_counter_refusal(const engine::IoError& error) {
  return CoreError::request(error.message);
}

// Clamps so that a count past 32 bits reports the maximum instead of wrapping to a small number.
std::uint32_t load_saturated_u32(std::uint64_t value) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

std::expected<std::optional<SliceNode>, CoreError> slice_node_of(const engine::DirGraph& graph,
                                                                 const std::string& generation,
                                                                 std::uint32_t node,
                                                                 std::uint32_t slot) {
  // Disk records, and the values borrowed from them, stay valid only while a read scope is open.
  const auto read_scope = view_read_scope(graph);
  TARNEL_TRY(const std::optional<std::string_view> type_name, view_node_type_name(graph, node));
  // An empty optional is success without a record: callers pass over the node, while an error
  // fails their whole load.
  if (!type_name) return std::optional<SliceNode>();
  const std::optional<engine::NodeView> view = view_resolve_node(graph, node);
  if (!view) return std::optional<SliceNode>();

  const engine::ValueLookup title_lookup = view_node_title(*view);
  const engine::Value null_title = engine::Value::null();
  // `title` refers either into the lookup or to the local null, so both must outlive every use of
  // it below. A missing title is handled as a null value.
  const engine::Value& title = title_lookup.get() != nullptr ? *title_lookup.get() : null_title;
  // A string is held to the byte ceiling only, since its text goes into the record whole. Any
  // other kind must fit a bounded cell, because a truncated one would give an incomplete title.
  if (title.kind() == engine::ValueKind::String) {
    if (title.as_string().size() > kLoadedViewByteLimit) {
      return std::unexpected(load_refusal("node title exceeds the loaded-view byte ceiling"));
    }
  } else if (cell_from_value(title).state() == RecordCellState::Truncated) {
    return std::unexpected(load_refusal("node title exceeds the bounded value limit"));
  }

  const engine::ValueLookup id_lookup = view_node_id(*view);
  const engine::Value null_id = engine::Value::null();
  const engine::Value& id = id_lookup.get() != nullptr ? *id_lookup.get() : null_id;

  SliceNode out;
  out.handle = NodeHandle{generation, node};
  out.typed_key = cell_from_value(id);
  out.slot = slot;
  out.node_id = node;
  out.node_type = std::string(*type_name);
  out.title = value_display_text(title);
  out.key = plain_key_of(id);
  return std::optional<SliceNode>(std::move(out));
}

std::expected<ViewSlice, CoreError> session_load_into_view(Session& session, MutationKind kind,
                                                           std::span<const std::uint32_t> nodes,
                                                           std::span<const LoadRelation> relations,
                                                           BoundInfo bound,
                                                           std::uint64_t hidden_relations,
                                                           std::optional<BoundInfo> rows) {
  // Held from the count checks to the end, so no one sees the view between them and the commit.
  TARNEL_TRY(auto guard, session_write_lock(session));
  SharedView& view = guard.view();
  const engine::DirGraph& graph = *session.store();
  const std::string& generation = session.generation();

  // 1. The loaded and offered nodes together: the loaded ones are the table's, so only the offered
  // nodes not loaded yet are gathered.
  const auto& loaded = view.slots.node_slots;
  std::unordered_set<std::uint32_t> offered_set;
  for (const std::uint32_t node : nodes) {
    // The set makes a node offered twice count once. With 4990 nodes loaded, ten new ones fit and
    // the eleventh is refused (5001 > 5000). Testing inside the loop also keeps the set from
    // growing past the limit on a huge offer.
    if (!loaded.contains(node)) offered_set.insert(node);
    if (loaded.size() + offered_set.size() > kLoadedNodeLimit) {
      return std::unexpected(load_refusal(
          "loaded view exceeds the 5000 node limit; collapse content before adding more"));
    }
  }
  const auto in_node_set = [&](std::uint32_t node) {
    return loaded.contains(node) || offered_set.contains(node);
  };

  // 2. The loaded relations and the offered ones between those nodes.
  if (!relations.empty() && !(loaded.empty() && offered_set.empty())) {
    std::unordered_set<std::uint32_t> edge_set;
    for (const ViewEdge& edge : view.slots.edges) {
      // Edges without an edge id do not count toward the relation limit.
      if (edge.edge_id) edge_set.insert(*edge.edge_id);
    }
    for (const LoadRelation& relation : relations) {
      // An offered node counts as present here even if it later proves not to be live, so this
      // count can be higher than what is finally loaded, never lower.
      if (!in_node_set(relation.source) || !in_node_set(relation.target)) continue;
      edge_set.insert(relation.edge_id);
      if (edge_set.size() > kLoadedRelationLimit) {
        return std::unexpected(load_refusal(
            "loaded view exceeds the 20000 relation limit; collapse content before adding more"));
      }
    }
  }

  // 3. Everything below works on a copy until every check has passed. Nodes that are all loaded
  // already, without relations, change nothing: the checks then read the view's own table.
  const bool unchanged = relations.empty() && offered_set.empty();
  std::optional<SlotTable> changed;
  if (!unchanged) changed.emplace(view.slots);
  SlotTable& copy = changed ? *changed : view.slots;
  // Read before step 4 hands out slots, so it marks where this change's new slots begin.
  const std::uint32_t first_slot = copy.next_slot;

  // 4. New nodes, each measured against what the earlier ones left of the budget.
  std::vector<SliceNode> new_nodes;
  std::uint64_t node_bytes = 0;
  for (const std::uint32_t node : nodes) {
    // Tests the copy, not the view, so a node repeated in `nodes` is also passed over once its
    // first occurrence has a slot.
    if (copy.node_slots.contains(node)) continue;
    TARNEL_TRY(std::optional<SliceNode> slice_node,
               slice_node_of(graph, generation, node, copy.next_slot));
    if (!slice_node) continue;
    // Each record may use only what is left, so `node_bytes` never passes the limit and the
    // subtraction cannot wrap. If 2,000,000 bytes are used, the next record has 97,152.
    const auto size = engine::json::measure_json(
        kLoadedViewByteLimit - node_bytes,
        [&](engine::json::JsonWriter& w) { return wire_write_slice_node(w, *slice_node); });
    if (!size) return std::unexpected(load_counter_refusal(size.error()));
    // The record was built with `copy.next_slot`, so the slot has to be taken before the next
    // record is built. The type and title are read here, before the record is moved away.
    TARNEL_TRY_VOID(slot_for_node(copy, node, slice_node->node_type, slice_node->title));
    new_nodes.push_back(std::move(*slice_node));
    node_bytes += *size;
  }

  // 5. Relations between slotted ends.
  std::uint64_t edge_bytes = 0;
  std::uint64_t added = 0;
  std::uint64_t skipped = hidden_relations;
  if (copy.node_slots.empty()) {
    skipped += relations.size();
  } else {
    for (const LoadRelation& relation : relations) {
      const auto source = copy.node_slots.find(relation.source);
      const auto target = copy.node_slots.find(relation.target);
      if (source == copy.node_slots.end() || target == copy.node_slots.end()) {
        ++skipped;
        continue;
      }
      ViewEdge edge{relation.edge_id, source->second, target->second, relation.name, false};
      // Relations have a running budget of their own, apart from the one for nodes; step 7 is what
      // bounds the two together.
      const auto size = engine::json::measure_json(
          kLoadedViewByteLimit - edge_bytes,
          [&](engine::json::JsonWriter& w) { return wire_write_view_edge(w, edge); });
      if (!size) return std::unexpected(load_counter_refusal(size.error()));
      view_edge_insert(copy, std::move(edge));
      edge_bytes += *size;
      ++added;
    }
  }

  // 6. The counts after the change; steps 1 and 2 already ensure them.
  const std::size_t loaded_nodes = copy.node_slots.size();
  // Meta edges are left out, as the limit is on relations of the graph.
  const auto loaded_relations = static_cast<std::size_t>(std::count_if(
      copy.edges.begin(), copy.edges.end(), [](const ViewEdge& edge) { return !edge.meta; }));
  if (loaded_nodes > kLoadedNodeLimit || loaded_relations > kLoadedRelationLimit) {
    return std::unexpected(load_refusal(
        fmt::format("loaded view would contain {} nodes and {} relations; limits are 5000 nodes "
                    "and 20000 relations. Collapse content before adding more",
                    loaded_nodes, loaded_relations)));
  }

  // 7. The whole view as it would travel, measured against what the fixed allowance leaves.
  const std::uint64_t fixed = kLoadBytesPerSlot * copy.next_slot +
                              kLoadBytesPerEdge * copy.edges.size() + kLoadFixedAllowance;
  // The subtraction is unsigned, so a large allowance must give 0 rather than wrap to a huge
  // limit. With 5000 slots and 20000 edges the allowance is 40000 + 160000 + 1024 = 201024,
  // leaving 1896128 bytes.
  const std::uint64_t view_limit = fixed < kLoadedViewByteLimit ? kLoadedViewByteLimit - fixed : 0;
  // The answer depends only on the graph and the table: a table that passed once passes again.
  SessionMemo& memo = session.memo();
  // Walking every loaded node is the costly part of a load. Only a pass is remembered, so a
  // refused table is measured again next time.
  if (!memo.view_measure_passed(copy, view_limit)) {
    std::optional<CoreError> record_failure;
    const auto whole = engine::json::measure_json(
        view_limit, [&](engine::json::JsonWriter& w) -> engine::json::WriteStatus {
          TARNEL_TRY_VOID(w.begin_array());
          TARNEL_TRY_VOID(w.begin_array());
          for (std::uint32_t slot = 0; slot < copy.entries.size(); ++slot) {
            const auto* entry = copy.entries[slot].as<SlotEntry::Node>();
            // Slots that show something other than a loaded node have no node record to measure.
            if (entry == nullptr) continue;
            auto slice_node = slice_node_of(graph, generation, entry->node, slot);
            if (!slice_node) {
              // Not a counting failure: stop the measure and report the record's own error.
              record_failure = std::move(slice_node).error();
              return {};
            }
            if (!*slice_node) continue;
            TARNEL_TRY_VOID(wire_write_slice_node(w, **slice_node));
          }
          TARNEL_TRY_VOID(w.end_array());
          TARNEL_TRY_VOID(wire_write_view_edges(w, copy.edges));
          return w.end_array();
        });
    // Tested before `whole`, whose value means nothing once the writer has stopped with its arrays
    // still open.
    if (record_failure) return std::unexpected(std::move(*record_failure));
    if (!whole) return std::unexpected(load_counter_refusal(whole.error()));
    memo.remember_view_measure(copy, view_limit);
  }

  // 8. Commit.
  if (changed) view.slots = std::move(*changed);

  // 9, 10.
  const BoundInfo link_bound{load_saturated_u32(added), load_saturated_u32(skipped + added),
                             skipped > 0};
  // The lock is still held here, so the slice is finished on the very table just committed. With 7
  // relations added and 3 skipped, the link bound reads 7 of 10, truncated.
  return view_finish_slice(view, kind, first_slot, std::move(new_nodes), {}, bound, link_bound,
                           rows);
}

}  // namespace tarnel::visual
