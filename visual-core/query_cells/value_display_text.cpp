/*
 * Turns one engine value into display text by a switch over its kind: plain scalars return
 * straight from their accessors, and the kinds left over go through the engine's JSON conversion.
 */
#include "visual-core/query_cells/value_display_text.h"

#include <string>

#include "engine/base/json/value_tree.h"
#include "engine/base/json/writer.h"
#include "engine/datatypes/value_json.h"
#include "engine/datatypes/value_text.h"

namespace tarnel::visual {

std::string value_display_text(const engine::Value& value) {
  using engine::ValueKind;
  switch (value.kind()) {
    case ValueKind::UniqueId:
      return std::to_string(value.as_unique_id());
    case ValueKind::Int64:
      return std::to_string(value.as_int64());
    case ValueKind::Float64:
      return engine::shortest_float_text(value.as_float64());
    case ValueKind::String:
      return std::string(value.as_string());
    case ValueKind::Boolean:
      return value.as_boolean() ? "true" : "false";
    case ValueKind::Null:
    case ValueKind::NodeRef:
      return {};
    default:
      break;
  }
  const engine::json::Value json = engine::value_to_json(value);
  // A kind whose JSON form is a string returns its content here, because to_json_text would add
  // quotes and escapes.
  if (json.is_string()) return json.as_string();
  return engine::json::to_json_text(json);
}

}  // namespace tarnel::visual
