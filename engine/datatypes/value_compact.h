#pragma once
// Engine values read from the compact binary encoding.
//
// A `Value` is an enumeration: its variant index (the `ValueKind` number, as a `u32` varint) and
// then the variant's payload: `u32` for UniqueId and NodeRef, zigzag `i64` for Int64, a
// little-endian `f64` for Float64, a string, a bool byte, dates and timestamps as ISO 8601 texts
// ("2024-02-29", "2024-02-29T13:45:00.5"), `lat` then `lon` for Point, zigzag months, days and
// seconds for Duration, node, relationship and path records field by field, a counted sequence of
// values for List and a counted map of (name, value) pairs for Map. An index above 15 and a date
// that does not exist fail with `Custom`.
//
// Compound values may nest at most `kMaxCompactNesting` deep; deeper input fails with `Custom`,
// so hostile nesting never exhausts the stack. Reservations made from declared counts are bounded
// (see compact_reader.h), so a lying count cannot make a decoder allocate more than about 1 MiB
// before the input proves the elements exist. A failed decode releases whatever it built.

#include <cstdint>
#include <vector>

#include "engine/base/codec/compact_reader.h"
#include "engine/datatypes/value.h"

namespace tarnel::engine {

// Compound values (lists, maps, nodes, relationships, paths) nested inside one another beyond
// this depth are refused.
inline constexpr int kMaxCompactNesting = 128;

// One value.
[[nodiscard]] codec::CompactResult<Value> decode_value_compact(codec::CompactReader& reader);

// A count, then that many values in order.
[[nodiscard]] codec::CompactResult<std::vector<Value>> decode_value_list_compact(
    codec::CompactReader& reader);

// `count` pairs (a name string, then a value), already counted by the caller, as a property map:
// sorted by name, a repeated name keeping its last value.
[[nodiscard]] codec::CompactResult<PropMap> decode_prop_map_compact(codec::CompactReader& reader,
                                                                    std::uint64_t count);

// `id`, `labels`, then the property count and properties.
[[nodiscard]] codec::CompactResult<NodeValue> decode_node_payload_compact(
    codec::CompactReader& reader);

// `id`, `start_id`, `end_id`, `rel_type`, then the property count and properties.
[[nodiscard]] codec::CompactResult<RelValue> decode_relationship_payload_compact(
    codec::CompactReader& reader);

// `count` node (relationship) payloads, already counted by the caller.
[[nodiscard]] codec::CompactResult<std::vector<NodeValue>> decode_node_list_compact(
    codec::CompactReader& reader, std::uint64_t count);
[[nodiscard]] codec::CompactResult<std::vector<RelValue>> decode_relationship_list_compact(
    codec::CompactReader& reader, std::uint64_t count);

}  // namespace tarnel::engine
