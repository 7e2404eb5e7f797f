/*
 * Finds a node's type name in two steps, the backend's interned key and then its string; an
 * untyped node yields an empty optional, whereas a key that does not resolve is an engine
 * invariant error.
 */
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

}  // namespace tarnel::visual
