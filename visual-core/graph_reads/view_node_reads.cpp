#include "visual-core/graph_reads/view_node_reads.h"

#include "engine/graph/storage/node_view.h"
#include "visual-core/graph_reads/engine_invariant.h"

namespace tarnel::visual {

std::expected<std::optional<std::string_view>, CoreError> view_node_type_name(
    const engine::DirGraph& graph, std::uint32_t node) {
  const std::optional<engine::InternedKey> type = engine::backend_node_type(graph.backend, node);
  if (!type) return std::optional<std::string_view>();
  auto name = graph.interner.resolve(*type);
  if (!name) return std::unexpected(core_error_from_engine_invariant(name.error()));
  return std::optional<std::string_view>(*name);
}

std::optional<engine::Value> view_node_id_value(const engine::DirGraph& graph, std::uint32_t node) {
  // Disk records stay valid only while a read scope is open.
  const auto read_scope = view_read_scope(graph);
  const std::optional<engine::NodeView> view = view_resolve_node(graph, node);
  if (!view) return std::nullopt;
  const engine::ValueLookup id = engine::node_view_id(*view);
  const engine::Value* value = id.get();
  return value != nullptr ? *value : engine::Value::null();
}

std::expected<std::optional<std::string>, CoreError> view_edge_type_name(
    const engine::DirGraph& graph, std::uint32_t edge) {
  const auto read_scope = view_read_scope(graph);
  const engine::EdgeRecord* record = view_edge_record(graph, edge);
  if (record == nullptr) return std::optional<std::string>();
  auto name = graph.interner.resolve(record->connection_type);
  if (!name) return std::unexpected(core_error_from_engine_invariant(name.error()));
  return std::optional<std::string>(std::string(*name));
}

}  // namespace tarnel::visual
