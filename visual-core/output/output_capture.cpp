#include "visual-core/output/output_capture.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/base/result.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend_writes.h"
#include "engine/graph/storage/node_view.h"
#include "visual-core/graph_reads/engine_invariant.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/output/capture_budget.h"
#include "visual-core/output/captured_records.h"
#include "visual-core/output/output_scene.h"
#include "visual-core/session/revision_check.h"
#include "visual-core/session/session.h"

namespace tarnel::visual {

namespace {

using NodeSet = std::vector<std::uint32_t>;  // ascending, unique

template <class T>
std::expected<T, CoreError> capture_lift(std::expected<T, std::string> result) {
  if (!result) return std::unexpected(CoreError::request(std::move(result).error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(result).value();
  }
}

std::unexpected<CoreError> capture_refusal(std::string_view message) {
  return std::unexpected(CoreError::request(std::string(message)));
}

bool capture_contains(const NodeSet& set, std::uint32_t node) {
  return std::binary_search(set.begin(), set.end(), node);
}

void capture_sort_unique(std::vector<std::uint32_t>& items) {
  std::ranges::sort(items);
  items.erase(std::unique(items.begin(), items.end()), items.end());
}

std::expected<NodeSet, CoreError> capture_node_set(const SharedView& view, OutputScope scope) {
  NodeSet nodes;
  if (scope == OutputScope::LoadedInduced) {
    nodes.reserve(view.slots.node_slots.size());
    for (const auto& [node, slot] : view.slots.node_slots) {
      if (slot < view.slots.entries.size() && view.slots.entries[slot].as<SlotEntry::Node>()) {
        nodes.push_back(node);
      }
    }
  } else {
    nodes.reserve(view.subset.visible_nodes.size());
    for (const NodeHandle& handle : view.subset.visible_nodes) nodes.push_back(handle.node_id);
  }
  capture_sort_unique(nodes);
  if (nodes.empty()) {
    return capture_refusal(
        "there are no instance nodes in this output scope; load nodes or change the filters "
        "first");
  }
  if (nodes.size() > kOutputMaxNodes) return capture_refusal("output exceeds 5000 instance nodes");
  return nodes;
}

std::expected<std::vector<std::uint32_t>, CoreError> capture_relation_set(
    const engine::DirGraph& graph, const SharedView& view, OutputScope scope, const NodeSet& nodes,
    const CaptureStop& stop) {
  std::vector<std::uint32_t> edges;
  if (scope == OutputScope::LoadedInduced) {
    for (const std::uint32_t node : nodes) {
      engine::NodeEdgeCursor cursor = engine::storage_outgoing_edges_iter(graph.backend, node);
      while (const auto step = cursor.next()) {
        TARNEL_TRY_VOID(capture_lift(capture_deadline_check(stop)));
        if (!capture_contains(nodes, step->edge.target)) continue;
        edges.push_back(step->edge.edge);
        if (edges.size() > kOutputMaxRelations) {
          return capture_refusal("loaded induced output exceeds 20000 relation records");
        }
      }
    }
    capture_sort_unique(edges);
    return edges;
  }
  const std::unordered_set<std::uint32_t> visible(view.subset.visible_edge_ids.begin(),
                                                  view.subset.visible_edge_ids.end());
  for (const ViewEdge& edge : view.slots.edges) {
    if (edge.edge_id && visible.contains(*edge.edge_id)) edges.push_back(*edge.edge_id);
  }
  capture_sort_unique(edges);
  if (edges.size() > kOutputMaxRelations) {
    return capture_refusal("output exceeds 20000 relation records");
  }
  return edges;
}

std::expected<void, CoreError> capture_validate_relations(const engine::DirGraph& graph,
                                                          const std::vector<std::uint32_t>& edges,
                                                          const NodeSet& nodes,
                                                          const CaptureStop& stop) {
  for (const std::uint32_t edge : edges) {
    TARNEL_TRY_VOID(capture_lift(capture_deadline_check(stop)));
    const auto ends = view_edge_endpoints(graph, edge);
    if (!ends) return capture_refusal("captured relation is absent from the source");
    if (!capture_contains(nodes, ends->first) || !capture_contains(nodes, ends->second)) {
      return capture_refusal("captured relation has an endpoint outside the output scope");
    }
  }
  return {};
}

// Charges the named field of a node when it holds text; nothing is copied.
std::expected<void, std::string> node_text_field_charge(const engine::NodeView& node,
                                                        std::string_view name,
                                                        CaptureBudget& budget) {
  engine::ValueLookup lookup;
  if (name == "id") {
    lookup = engine::node_view_id(node);
  } else if (name == "title") {
    lookup = engine::node_view_title(node);
  } else {
    lookup = engine::node_view_stored_property(node, engine::InternedKey::of(name));
  }
  const engine::Value* value = lookup.get();
  if (value == nullptr || value->kind() != engine::ValueKind::String) return {};
  return capture_charge_text(budget, value->as_string().size());
}

std::size_t capture_property_count(const engine::NodeView& node) {
  if (node.record == nullptr) return 0;
  if (const engine::OwnProperties* own = node.record->own_properties()) return own->size();
  return node.store != nullptr ? engine::column_store_row_key_count(*node.store, node.row) : 0;
}

CoreError capture_write_error(const engine::IoError& error) {
  return CoreError::request("internal error: could not build the captured graph: " + error.message);
}

// Copies one node of the source graph into `target`; returns its new index.
std::expected<std::uint32_t, CoreError> capture_copy_node(const engine::DirGraph& source,
                                                          std::uint32_t node,
                                                          engine::DirGraph& target,
                                                          CaptureBudget& budget) {
  TARNEL_TRY_VOID(capture_lift(capture_charge(budget, 128, 512)));
  const std::optional<engine::NodeView> view = view_resolve_node(source, node);
  if (!view || view->record == nullptr) {
    return capture_refusal("captured node is absent from the source");
  }
  if (capture_property_count(*view) > kOutputMaxProperties) {
    return capture_refusal("output node exceeds 4096 properties");
  }
  TARNEL_TRY_VOID(capture_lift(node_text_field_charge(*view, "id", budget)));
  TARNEL_TRY_VOID(capture_lift(node_text_field_charge(*view, "title", budget)));
  const engine::ValueLookup id_lookup = engine::node_view_id(*view);
  const engine::ValueLookup title_lookup = engine::node_view_title(*view);
  const engine::Value null;
  const engine::Value* id_value = id_lookup.get();
  const engine::Value* title_value = title_lookup.get();
  TARNEL_TRY(engine::Value id,
             capture_lift(capture_copy_value(budget, id_value != nullptr ? *id_value : null)));
  TARNEL_TRY(engine::Value title, capture_lift(capture_copy_value(
                                      budget, title_value != nullptr ? *title_value : null)));
  TARNEL_TRY(const auto type_name, view_node_type_name(source, node));
  if (!type_name) return capture_refusal("captured node is absent from the source");
  TARNEL_TRY(const std::string node_type, capture_lift(capture_copy_text(budget, *type_name)));

  auto named = engine::node_view_named_properties(*view, source.interner);
  if (!named) return std::unexpected(core_error_from_engine_invariant(named.error()));
  std::vector<std::string> names;
  names.reserve(named->size());
  for (auto& [name, value] : *named) names.push_back(std::move(name));
  std::ranges::sort(names);
  NamedValues properties;
  properties.reserve(names.size());
  for (const std::string& name : names) {
    TARNEL_TRY_VOID(capture_lift(node_text_field_charge(*view, name, budget)));
    const engine::ValueLookup lookup =
        engine::node_view_stored_property(*view, engine::InternedKey::of(name));
    const engine::Value* stored = lookup.get();
    TARNEL_TRY(std::string copied_name, capture_lift(capture_copy_text(budget, name)));
    TARNEL_TRY(engine::Value copied,
               capture_lift(capture_copy_value(budget, stored != nullptr ? *stored : null)));
    properties.emplace_back(std::move(copied_name), std::move(copied));
  }
  auto record = node_record_new(std::move(id), std::move(title), node_type, std::move(properties),
                                target.interner);
  if (!record) return std::unexpected(core_error_from_engine_invariant(record.error()));
  auto added = engine::backend_add_node(target.backend, std::move(*record));
  if (!added) return std::unexpected(capture_write_error(added.error()));
  return *added;
}

struct CopiedRelation {
  std::uint32_t index = 0;
  bool names_topology = false;
};

// Copies one relation of the source graph into `target` between the captured copies of its ends.
std::expected<CopiedRelation, CoreError> capture_copy_relation(
    const engine::DirGraph& source, std::uint32_t edge, engine::DirGraph& target,
    const std::unordered_map<std::uint32_t, std::uint32_t>& copies, CaptureBudget& budget) {
  TARNEL_TRY_VOID(capture_lift(capture_charge(budget, 128, 256)));
  const engine::EdgeRecord* record = view_edge_record(source, edge);
  if (record == nullptr) return capture_refusal("captured relation is absent");
  if (record->properties.size() > kOutputMaxProperties) {
    return capture_refusal("output relation exceeds 4096 properties");
  }
  auto type_name = source.interner.resolve(record->connection_type);
  if (!type_name) return std::unexpected(core_error_from_engine_invariant(type_name.error()));
  TARNEL_TRY(const std::string relation_type, capture_lift(capture_copy_text(budget, *type_name)));
  CopiedRelation copied;
  NamedValues properties;
  properties.reserve(record->properties.size());
  for (const auto& [key, value] : record->properties) {
    auto name = source.interner.resolve(key);
    if (!name) return std::unexpected(core_error_from_engine_invariant(name.error()));
    if (*name == "type" || *name == "source" || *name == "target") copied.names_topology = true;
    TARNEL_TRY(std::string copied_name, capture_lift(capture_copy_text(budget, *name)));
    TARNEL_TRY(engine::Value copied_value, capture_lift(capture_copy_value(budget, value)));
    properties.emplace_back(std::move(copied_name), std::move(copied_value));
  }
  std::ranges::stable_sort(properties, {}, &NamedValues::value_type::first);
  const auto ends = view_edge_endpoints(source, edge);
  if (!ends) return capture_refusal("captured relation endpoints are absent");
  auto built = edge_record_new(relation_type, std::move(properties), target.interner);
  if (!built) return std::unexpected(core_error_from_engine_invariant(built.error()));
  auto added = engine::backend_add_edge(target.backend, copies.at(ends->first),
                                        copies.at(ends->second), std::move(*built));
  if (!added) return std::unexpected(capture_write_error(added.error()));
  copied.index = *added;
  return copied;
}

}  // namespace

std::vector<NodeHandle> node_handles_of(const std::vector<std::uint32_t>& nodes,
                                        const std::string& generation) {
  std::vector<NodeHandle> handles;
  handles.reserve(nodes.size());
  for (const std::uint32_t node : nodes) handles.push_back(NodeHandle{generation, node});
  return handles;
}

std::expected<CapturedOutput, CoreError> output_capture_view(const Session& session,
                                                             const CaptureOutputRequest& request) {
  const CaptureStop stop = capture_stop_from_now(session.query_timeout().stop);
  TARNEL_TRY(const SharedView view, session_clone_view(session));
  const RevisionStamp stamp = revision_stamp_new(session.generation(), view.revision);
  TARNEL_TRY_VOID(session_check_expected_stamp(request.expected, stamp));
  std::string subset_revision = std::to_string(view.subset_revision);
  if (subset_revision != request.subset_revision) {
    return std::unexpected(CoreError::conflict(
        RevisionConflict{std::string(kSubsetRevisionConflictCode), request.expected, stamp,
                         std::string(kSubsetRevisionConflictMessage)}));
  }
  TARNEL_TRY(const NodeSet nodes, capture_node_set(view, request.scope));

  const engine::DirGraph& source = *session.store();
  const auto read_scope = view_read_scope(source);
  TARNEL_TRY(const std::vector<std::uint32_t> relations,
             capture_relation_set(source, view, request.scope, nodes, stop));
  TARNEL_TRY_VOID(capture_validate_relations(source, relations, nodes, stop));

  CaptureBudget budget;
  budget.stop = stop;
  CapturedOutput output;
  output.graph.reset(new engine::DirGraph(engine::new_graph()));
  engine::DirGraph& target = *output.graph;

  std::unordered_map<std::uint32_t, std::uint32_t> copies;
  copies.reserve(nodes.size());
  output.graph_nodes.reserve(nodes.size());
  for (const std::uint32_t node : nodes) {
    TARNEL_TRY(const std::uint32_t copy, capture_copy_node(source, node, target, budget));
    copies.emplace(node, copy);
    output.graph_nodes.push_back(copy);
  }
  // The source index of each captured relation, by its index in the captured graph.
  std::vector<std::uint32_t> source_of_copy(relations.size(), 0);
  for (const std::uint32_t edge : relations) {
    TARNEL_TRY(const CopiedRelation copy,
               capture_copy_relation(source, edge, target, copies, budget));
    if (copy.index >= source_of_copy.size()) source_of_copy.resize(copy.index + 1, 0);
    source_of_copy[copy.index] = edge;
    output.relation_property_conflict = output.relation_property_conflict || copy.names_topology;
  }

  output.nodes = node_handles_of(nodes, session.generation());
  output.edge_ids.reserve(relations.size());
  for (const std::uint32_t copy : output.graph_nodes) {
    engine::NodeEdgeCursor cursor = engine::storage_outgoing_edges_iter(target.backend, copy);
    while (const auto step = cursor.next())
      output.edge_ids.push_back(source_of_copy[step->edge.edge]);
  }
  output.identity_note = std::string(kOutputIdentityNote);
  TARNEL_TRY(output.scene, capture_lift(output_scene(source, view, nodes, output.edge_ids,
                                                     request.scope, stamp, stop)));
  TARNEL_TRY_VOID(capture_lift(capture_deadline_check(stop)));

  output.stamp = stamp;
  output.subset_revision = std::move(subset_revision);
  output.encoded_estimate = budget.estimate;
  output.presentation = view.presentation;
  output.scope = request.scope;
  output.stop = stop.stop;
  return output;
}

}  // namespace tarnel::visual
