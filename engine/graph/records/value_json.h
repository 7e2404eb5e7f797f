#pragma once
// The tagged JSON form of engine values, and the JSON form of property maps.
//
// A value is written as an object whose one key is its variant name ("UniqueId", "Int64",
// "Float64", "String", "Boolean", "DateTime", "Point", "NodeRef", "Duration", "Node",
// "Relationship", "Path", "List", "Map", "Timestamp") and whose value is the payload; `Null` is the
// bare string "Null". Payloads: integers in decimal; doubles in the writer's shortest form, null
// when not finite; dates "%Y-%m-%d"; timestamps "%Y-%m-%dT%H:%M:%S%.f"; points {"lat","lon"};
// durations {"months","days","seconds"}; nodes {"id","labels","properties"}; relationships
// {"id","start_id","end_id","rel_type","properties"}; paths {"nodes","rels"} holding node and
// relationship payloads; lists an array of tagged values; maps a property map.
//
// A property map is an object of its entries in stored (ascending name) order, each value tagged.
//
// Writing is iterative: a list nested a million deep is written on an ordinary thread stack.
// Every function stops at the writer's first failure and returns it; the text written so far is
// then an unfinished document the caller discards.

#include "engine/base/json/writer.h"
#include "engine/datatypes/value.h"

namespace tarnel::engine::records {

[[nodiscard]] json::WriteStatus encode_value_json(const Value& value, json::JsonWriter& writer);

// Writes `map` as a JSON object (`{}` when empty).
[[nodiscard]] json::WriteStatus write_prop_map_json(const PropMap& map, json::JsonWriter& writer);

// Writes the member "properties" into an object the writer has open (with the comma the writer
// places when another member precedes it).
[[nodiscard]] json::WriteStatus write_properties_member_json(json::JsonWriter& writer,
                                                             const PropMap& map);

}  // namespace tarnel::engine::records
