/*
 * Reads a stored node's id and shapes it as a key. node_id_value fetches the property inside a
 * read scope and node_typed_key wraps the result as a cell. plain_key_of works on a value already
 * in hand, refusing first by kind and then by measured JSON size.
 */
#include "visual-core/records/node_key.h"

#include "engine/base/json/counting_writer.h"
#include "engine/datatypes/value_json.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/node_view.h"
#include "visual-core/query_cells/bounded_cell.h"

namespace tarnel::visual {

namespace {

// Integers from here on lose their exact value in a double-only JSON reader.
constexpr std::int64_t kPlainKeyExactIntegerBound = std::int64_t{1} << 53;

}  // namespace

std::optional<engine::json::Value> plain_key_of(const engine::Value& value) {
  switch (value.kind()) {
    case engine::ValueKind::Int64: {
      const std::int64_t v = value.as_int64();
      // 2^53 - 1 passes and 2^53 is refused, since 2^53 + 1 rounds to the same double.
      if (v >= kPlainKeyExactIntegerBound || v <= -kPlainKeyExactIntegerBound) return std::nullopt;
      break;
    }
    case engine::ValueKind::String:
      // An early refusal before conversion. A string of exactly 4096 bytes passes here but fails
      // the measurement below, where its two quotes bring it to 4098.
      if (value.as_string().size() > kPlainKeyMaxBytes) return std::nullopt;
      break;
    case engine::ValueKind::Null:
    case engine::ValueKind::NodeRef:
    case engine::ValueKind::Node:
    case engine::ValueKind::Relationship:
    case engine::ValueKind::Path:
    case engine::ValueKind::List:
    case engine::ValueKind::Map:
      return std::nullopt;
    default:
      break;
  }
  engine::json::Value json = engine::value_to_json(value);
  const auto size = engine::json::measure_json(
      kPlainKeyMaxBytes, [&](engine::json::JsonWriter& w) { return w.value(json); });
  if (!size) return std::nullopt;
  return json;
}

std::optional<engine::Value> node_id_value(const engine::DirGraph& graph, std::uint32_t node) {
  // Held until return, so resolving the view and reading its property both happen inside the
  // scope.
  const auto read_scope = engine::arena_begin_read(graph.backend);
  const std::optional<engine::NodeView> view = engine::storage_resolve_node(graph.backend, node);
  if (!view) return std::nullopt;
  // An absent id reads as null, as a node without one shows it.
  return engine::node_property_by_name(*view, "id").take();
}

RecordCell node_typed_key(const engine::DirGraph& graph, std::uint32_t node) {
  const std::optional<engine::Value> id = node_id_value(graph, node);
  if (!id) return RecordCell::missing();
  return cell_from_value(*id);
}

}  // namespace tarnel::visual
