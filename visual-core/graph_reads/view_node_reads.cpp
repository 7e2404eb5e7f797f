#include "visual-core/storage/view_node_reads.h"

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "visual-core/storage/engine_invariant.h"

namespace tarnel::visual {

std::expected<std::optional<std::string_view>, CoreError> view_node_type_name(
    const engine::DirGraph& graph, std::uint32_t node) {
  const std::optional<engine::InternedKey> type = engine::backend_node_type(graph.backend, node);
  if (!type) return std::optional<std::string_view>();
  auto name = graph.interner.resolve(*type);
  if (!name) return std::unexpected(core_error_from_engine_invariant(name.error()));
  return std::optional<std::string_view>(*name);
}

std::expected<std::optional<std::string>, CoreError> view_edge_type_name(
    const engine::DirGraph& graph, std::uint32_t edge) {
  const auto read_scope = engine::arena_begin_read(graph.backend);
  const engine::EdgeRecord* record = engine::backend_edge_record(graph.backend, edge);
  if (record == nullptr) return std::optional<std::string>();
  auto name = graph.interner.resolve(record->connection_type);
  if (!name) return std::unexpected(core_error_from_engine_invariant(name.error()));
  return std::optional<std::string>(std::string(*name));
}

}  // namespace tarnel::visual
