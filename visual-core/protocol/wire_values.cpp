/*
 * Writes typed values and record cells as JSON, choosing the form by the alternative a value
 * holds. wire_write_typed_value opens the object and writes the type, then the payload helper adds
 * the value and calls back into it for list items and map entries, so nested values recurse. Cells
 * embed typed values through the same function. A failed write ends the whole chain at once, which
 * leaves partial text in the sink. The tree conversions at the end run these same writers.
 */
#include "visual-core/protocol/wire_values.h"

#include <type_traits>
#include <variant>

#include "engine/base/json/value_tree_encoder.h"

namespace tarnel::visual {
namespace json = engine::json;

namespace {

// Expects the caller to have opened the object and written "type"; it adds at most the one member
// "value" and leaves the object open.
json::WriteStatus wire_values_payload(json::JsonWriter& out, const TypedValue& value) {
  return std::visit(
      [&](const auto& v) -> json::WriteStatus {
        using V = std::decay_t<decltype(v)>;
        // The digits go out as a string because many JSON readers hold numbers as doubles, exact
        // only up to 2^53: 9007199254740993 would come back as 9007199254740992.
        if constexpr (std::is_same_v<V, TypedValue::UniqueId> ||
                      std::is_same_v<V, TypedValue::Int64>) {
          return out.field_string("value", v.digits);
        } else if constexpr (std::is_same_v<V, TypedValue::Float64>) {
          return out.field_f64("value", v.value);
        } else if constexpr (std::is_same_v<V, TypedValue::Boolean>) {
          return out.field_bool("value", v.value);
        } else if constexpr (std::is_same_v<V, TypedValue::String> ||
                             std::is_same_v<V, TypedValue::Date> ||
                             std::is_same_v<V, TypedValue::Timestamp>) {
          return out.field_string("value", v.text);
        } else if constexpr (std::is_same_v<V, TypedValue::Point>) {
          TARNEL_TRY_VOID(out.key("value"));
          TARNEL_TRY_VOID(out.begin_object());
          TARNEL_TRY_VOID(out.field_f64("lat", v.lat));
          TARNEL_TRY_VOID(out.field_f64("lon", v.lon));
          return out.end_object();
        } else if constexpr (std::is_same_v<V, TypedValue::Duration>) {
          TARNEL_TRY_VOID(out.key("value"));
          TARNEL_TRY_VOID(out.begin_object());
          TARNEL_TRY_VOID(out.field_i32("months", v.months));
          TARNEL_TRY_VOID(out.field_i32("days", v.days));
          TARNEL_TRY_VOID(out.field_string("seconds", v.seconds));
          return out.end_object();
        } else if constexpr (std::is_same_v<V, TypedValue::Null>) {
          // The default status is success with nothing written, so the caller goes on to close the
          // object.
          return {};
        } else if constexpr (std::is_same_v<V, TypedValue::List>) {
          TARNEL_TRY_VOID(out.key("value"));
          TARNEL_TRY_VOID(out.begin_array());
          // Each item carries its own type, so a list may mix types. An empty list still writes
          // "value":[].
          for (const TypedValue& item : v.items) TARNEL_TRY_VOID(wire_write_typed_value(out, item));
          return out.end_array();
        } else {
          // Stops the build when a new alternative has no branch above, instead of letting it be
          // written as a map.
          static_assert(std::is_same_v<V, TypedValue::Map>);
          TARNEL_TRY_VOID(out.key("value"));
          TARNEL_TRY_VOID(out.begin_array());
          // Pairs keep the stored order even in the tree form, which sorts object keys but not
          // arrays: entries b, a stay [["b",…],["a",…]].
          for (const TypedValue::MapEntry& entry : v.entries) {
            TARNEL_TRY_VOID(out.begin_array());
            TARNEL_TRY_VOID(out.string(entry.key));
            TARNEL_TRY_VOID(wire_write_typed_value(out, entry.value));
            TARNEL_TRY_VOID(out.end_array());
          }
          return out.end_array();
        }
      },
      value.payload);
}

}  // namespace

json::WriteStatus wire_write_typed_value(json::JsonWriter& out, const TypedValue& value) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_string("type", typed_value_type_name(value.type())));
  TARNEL_TRY_VOID(wire_values_payload(out, value));
  return out.end_object();
}

json::WriteStatus wire_write_record_cell(json::JsonWriter& out, const RecordCell& cell) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_string("state", record_cell_state_name(cell.state())));
  // A state matched by none of these branches writes "state" alone.
  if (const auto* v = cell.as<RecordCell::Value>()) {
    TARNEL_TRY_VOID(out.key("value"));
    TARNEL_TRY_VOID(wire_write_typed_value(out, v->value));
  } else if (const auto* u = cell.as<RecordCell::Unavailable>()) {
    TARNEL_TRY_VOID(out.field_string("reason", u->reason));
  } else if (const auto* t = cell.as<RecordCell::Truncated>()) {
    TARNEL_TRY_VOID(out.field_string("preview", t->preview));
    TARNEL_TRY_VOID(out.field_string("reason", t->reason));
  }
  return out.end_object();
}

json::WriteStatus wire_write_field_cell(json::JsonWriter& out, const RecordCell& cell) {
  TARNEL_TRY_VOID(out.key("cell"));
  return wire_write_record_cell(out, cell);
}

json::WriteStatus wire_write_field_typed_value(json::JsonWriter& out, std::string_view key,
                                               const std::optional<TypedValue>& value) {
  TARNEL_TRY_VOID(out.key(key));
  // The key is already out, so the null has to follow it; returning here without a value would
  // leave the member incomplete.
  if (!value) return out.null();
  return wire_write_typed_value(out, *value);
}

// The writer's own text read back as a tree: the tree has the writer's shape by construction.
// Reading our own compact text cannot fail; should it, the broken invariant yields null.
json::Value typed_value_to_json_value(const TypedValue& value) {
  auto tree = json::to_value(value);
  return tree ? std::move(*tree) : json::Value();
}

// Works as typed_value_to_json_value does: to_value reaches wire_write_record_cell through the
// Encode specialization in the header.
json::Value record_cell_to_json_value(const RecordCell& cell) {
  auto tree = json::to_value(cell);
  return tree ? std::move(*tree) : json::Value();
}

}  // namespace tarnel::visual
