#pragma once
// The wire forms of typed values and record cells, byte for byte.
//
// Every function below is one serialization driven into a `JsonWriter`: into a `StringSink` it is
// the writer, into a `json::ByteLimitedWriter` it is the counting twin, which adds exactly the
// writer's bytes and refuses with "serialized value exceeds its {} byte limit" at the first piece
// that would pass the limit. Measure with `json::measure_json`, write with `json::write_compact`:
//
//   auto size = json::measure_json(4096, [&](json::JsonWriter& w) {
//     return wire_write_typed_value(w, value); });
//
// A typed value is {"type":spelling,"value":payload}, with no "value" for null; 64-bit integers,
// unique ids and a duration's seconds are strings; a point is {"lat","lon"}, a duration
// {"months","days","seconds"}; a list an array, a map an array of [key,value] pairs in stored
// order; a float that is not finite is null. A cell is {"state":...} followed by its members
// ("value"; "reason"; "preview","reason"). A writer's bytes double as a value's identity (colour
// categories, relation digests), so they never change.
//
// The tree conversions give the same shape as a value tree, whose objects list their keys in
// ascending byte order ("days","months","seconds"; "preview","reason","state").

#include <optional>
#include <string_view>

#include "engine/base/json/encode.h"
#include "engine/base/json/value_tree.h"
#include "engine/base/json/writer.h"
#include "visual-core/model/record_cell.h"
#include "visual-core/model/typed_value.h"

namespace tarnel::visual {

[[nodiscard]] engine::json::WriteStatus wire_write_typed_value(engine::json::JsonWriter& out,
                                                               const TypedValue& value);
[[nodiscard]] engine::json::WriteStatus wire_write_record_cell(engine::json::JsonWriter& out,
                                                               const RecordCell& cell);

// The member "cell".
[[nodiscard]] engine::json::WriteStatus wire_write_field_cell(engine::json::JsonWriter& out,
                                                              const RecordCell& cell);
// A member whose value is a typed value, or null when absent.
[[nodiscard]] engine::json::WriteStatus wire_write_field_typed_value(
    engine::json::JsonWriter& out, std::string_view key, const std::optional<TypedValue>& value);

[[nodiscard]] engine::json::Value typed_value_to_json_value(const TypedValue& value);
[[nodiscard]] engine::json::Value record_cell_to_json_value(const RecordCell& cell);

}  // namespace tarnel::visual

namespace tarnel::engine::json {

template <>
struct Encode<visual::TypedValue> {
  static WriteStatus encode(JsonWriter& w, const visual::TypedValue& v) {
    return visual::wire_write_typed_value(w, v);
  }
};

template <>
struct Encode<visual::RecordCell> {
  static WriteStatus encode(JsonWriter& w, const visual::RecordCell& v) {
    return visual::wire_write_record_cell(w, v);
  }
};

}  // namespace tarnel::engine::json
