/*
 * Decides whether a value can serve as a key in plain JSON, and reads a node's id into a typed
 * cell. The plain form passes two gates: a cheap one by kind, integer size and text length, then
 * the measured length of the JSON itself.
 */
#include "visual-core/view/node_key.h"

#include <cstdlib>

#include "engine/base/json/counting_writer.h"
#include "engine/datatypes/value_json.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/query_cells/bounded_cell.h"

namespace tarnel::visual {

namespace {

// 2^53: from here on not every integer has an exact double, so a JSON reader may change it.
constexpr std::int64_t kPlainKeyExactIntegers = std::int64_t{1} << 53;

}  // namespace

std::optional<engine::json::Value> plain_key_of(const engine::Value& value) {
  using engine::ValueKind;
  switch (value.kind()) {
    case ValueKind::Int64: {
      const std::int64_t v = value.as_int64();
      // -2^63 has no positive counterpart: compare without negating it.
      if (v >= kPlainKeyExactIntegers || v <= -kPlainKeyExactIntegers) return std::nullopt;
      break;
    }
    case ValueKind::String:
      // Refuses a long text before its JSON is built.
      if (value.as_string().size() > kPlainKeyMaxBytes) return std::nullopt;
      break;
    case ValueKind::Null:
    case ValueKind::NodeRef:
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path:
    case ValueKind::List:
    case ValueKind::Map:
      return std::nullopt;
    default:
      break;
  }
  engine::json::Value json = engine::value_to_json(value);
  // Quotes and escapes count here: 4095 plain letters pass the text check but measure 4097 bytes
  // with their quotes, so they give none.
  const auto size = engine::json::measure_json(
      kPlainKeyMaxBytes, [&](engine::json::JsonWriter& w) { return w.value(json); });
  if (!size) return std::nullopt;
  return json;
}

RecordCell node_typed_key(const engine::DirGraph& graph, std::uint32_t node) {
  const std::optional<engine::Value> id = view_node_id_value(graph, node);
  // A node that is not live and a live node with a null id stay two different cells.
  if (!id) return RecordCell::missing();
  return id->is_null() ? RecordCell::null() : cell_from_value(*id);
}

}  // namespace tarnel::visual
