#pragma once
// JSON forms of values, on the JSON layer's value tree. Neither direction fails.
//   - `value_to_json`: numbers stay numbers (a NaN or infinite float becomes null), dates and
//     timestamps become texts, points {"latitude","longitude"}, durations
//     {"days","months","seconds"}, nodes {"id","labels","properties"}, relationships
//     {"end","id","properties","start","type"}, paths {"nodes","relationships"}.
//   - `json_to_value`: null, booleans, integers (Int64; above 2^63 - 1 the nearest Float64),
//     other numbers Float64, texts, lists and maps. A date arrives as a text and stays one.
// Both build nested values with an explicit stack, so any depth converts.

#include "engine/datatypes/value.h"

namespace tarnel::engine {

namespace json {
class Value;
class Object;
}  // namespace json

[[nodiscard]] json::Value value_to_json(const Value& value);
[[nodiscard]] json::Object node_value_to_json(const NodeValue& node);
[[nodiscard]] json::Object rel_value_to_json(const RelValue& rel);

[[nodiscard]] Value json_to_value(const json::Value& json);

}  // namespace tarnel::engine
