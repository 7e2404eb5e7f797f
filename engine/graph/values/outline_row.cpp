#include "engine/graph/values/outline_row.h"

#include <fmt/format.h>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/column_reads.h"

namespace tarnel::engine {

Result<OutlineFields, EngineError> outline_fields(const DirGraph& graph, std::uint32_t node,
                                                  OutlineFlags flags) {
  const auto scope = arena_begin_read(graph.backend);
  const NodeRecord* record = backend_node_slot(graph.backend, node);
  if (record == nullptr) {
    return std::unexpected(
        EngineError::execution(fmt::format("CALL outline: {} disappeared during traversal", node)));
  }
  Value id = record->id();
  if (id.is_null()) {
    const ColumnStore* store = backend_type_columns(graph.backend, record->node_type.value());
    const auto row = record->row();
    if (store != nullptr && row) {
      if (auto stored = column_store_id_value(*store, *row)) id = std::move(*stored);
    }
  }
  OutlineFields fields;
  if (flags.id_kind) fields.id_kind = Value::string(value_type_name(id.kind()));
  if (flags.type_name) {
    TARNEL_TRY(const std::string_view name, graph.interner.resolve(record->node_type));
    fields.type_name = Value::string(name);
  }
  if (flags.id) fields.id = std::move(id);
  return fields;
}

}  // namespace tarnel::engine
