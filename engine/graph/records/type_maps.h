#pragma once
// The type metadata maps of the graph metadata and the stored description of a connection type.
//
// A string map is a JSON object whose values are strings. `node_type_metadata` maps a node type to
// a string map; `parent_types`, `graph_instructions`, `id_field_aliases` and `title_field_aliases`
// are string maps; `connection_type_metadata` maps a connection type to a `ConnectionTypeInfo`,
// stored in the JSON form `Legacy`:
//
//   object: "source_type", "target_type" (string or null), "source_types", "target_types" (array
//           of strings or null), "property_types" (string map); every key may be left out.
//   array:  the five in that order; the first two must be present (null allowed).
//
// Converting: a given `source_types` array wins (even empty) over `source_type`; a lone
// `source_type` text becomes a one-element set; otherwise the set is empty. Likewise for targets.

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/base/json/record_decoder.h"
#include "engine/graph/records/keyed_maps.h"

namespace tarnel::engine::records {

struct ConnectionTypeInfo {
  std::unordered_set<std::string> source_types;
  std::unordered_set<std::string> target_types;
  StringMap property_types;

  friend bool operator==(const ConnectionTypeInfo&, const ConnectionTypeInfo&) = default;
};

// The JSON form of a `ConnectionTypeInfo`, as read.
struct Legacy {
  std::optional<std::string> source_type;
  std::optional<std::string> target_type;
  std::optional<std::vector<std::string>> source_types;
  std::optional<std::vector<std::string>> target_types;
  StringMap property_types;
};

const json::Record<Legacy>& json_record(json::Tag<Legacy>);

[[nodiscard]] ConnectionTypeInfo connection_type_info_from_legacy(Legacy legacy);

using NodeTypeMetadata = TextMap<StringMap>;
using ConnectionTypeMetadata = TextMap<ConnectionTypeInfo>;

[[nodiscard]] json::DecodeResult<StringMap> decode_string_map(json::Source& in);
[[nodiscard]] json::DecodeResult<NodeTypeMetadata> decode_node_type_metadata(json::Source& in);
[[nodiscard]] json::DecodeResult<ConnectionTypeMetadata> decode_connection_type_metadata(
    json::Source& in);

}  // namespace tarnel::engine::records

namespace tarnel::engine::json {
// A `ConnectionTypeInfo` is read in its stored form `Legacy` and converted.
template <>
struct Decode<records::ConnectionTypeInfo> {
  static DecodeResult<records::ConnectionTypeInfo> decode(Source& s);
};
}  // namespace tarnel::engine::json
