/*
 * Decodes the type metadata maps and turns the stored Legacy form of a connection type into a
 * ConnectionTypeInfo. Decoding a ConnectionTypeInfo first reads a Legacy record through its field
 * table, then merges the single and plural endpoint fields into sets. The conversion itself cannot
 * report a decode error; those come from reading the Legacy record.
 */
#include "engine/graph/records/type_maps.h"

#include <utility>

namespace tarnel::engine::records {

const json::Record<Legacy>& json_record(json::Tag<Legacy>) {
  // The single names use optional and the rest defaulted, so the shortest array form is [null,
  // null], which gives two empty endpoint sets.
  static const auto record = json::Record<Legacy>("Legacy")
                                 .optional("source_type", &Legacy::source_type)
                                 .optional("target_type", &Legacy::target_type)
                                 .defaulted("source_types", &Legacy::source_types)
                                 .defaulted("target_types", &Legacy::target_types)
                                 .defaulted("property_types", &Legacy::property_types);
  return record;
}

namespace {

// Testing for the array's presence, not its content, is what lets an empty array override a single
// name. With single "A", many ["B", "B"] gives {B}, many [] gives {}, and an absent many gives
// {A}.
std::unordered_set<std::string> endpoint_set(std::optional<std::string> single,
                                             std::optional<std::vector<std::string>> many) {
  std::unordered_set<std::string> out;
  if (many) {
    for (auto& name : *many) out.insert(std::move(name));
  } else if (single) {
    out.insert(std::move(*single));
  }
  return out;
}

}  // namespace

// Takes the record by value so that its strings and maps can be moved out; a caller that still
// needs its Legacy must pass a copy.
ConnectionTypeInfo connection_type_info_from_legacy(Legacy legacy) {
  ConnectionTypeInfo info;
  info.source_types = endpoint_set(std::move(legacy.source_type), std::move(legacy.source_types));
  info.target_types = endpoint_set(std::move(legacy.target_type), std::move(legacy.target_types));
  info.property_types = std::move(legacy.property_types);
  return info;
}

json::DecodeResult<StringMap> decode_string_map(json::Source& in) {
  return json::decode<StringMap>(in);
}

json::DecodeResult<NodeTypeMetadata> decode_node_type_metadata(json::Source& in) {
  return json::decode<NodeTypeMetadata>(in);
}

json::DecodeResult<ConnectionTypeMetadata> decode_connection_type_metadata(json::Source& in) {
  return json::decode<ConnectionTypeMetadata>(in);
}

}  // namespace tarnel::engine::records

namespace tarnel::engine::json {

DecodeResult<records::ConnectionTypeInfo> Decode<records::ConnectionTypeInfo>::decode(Source& s) {
  auto legacy = json::decode<records::Legacy>(s);
  if (!legacy) return std::unexpected(std::move(legacy).error());
  return records::connection_type_info_from_legacy(std::move(*legacy));
}

}  // namespace tarnel::engine::json
