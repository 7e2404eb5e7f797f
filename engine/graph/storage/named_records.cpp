/*
 * Turns property maps keyed by name into node and edge records keyed by interned names. Both
 * record builders intern their type name first, then run the map through the shared pair
 * conversion. The first interner error ends the build and is returned; names interned before it
 * are not taken back.
 */
#include "engine/graph/storage/named_records.h"

#include <utility>

namespace tarnel::engine {

Result<PropertyList, EngineError> named_property_pairs(NamedPropertyMap properties,
                                                       StringInterner& interner) {
  PropertyList pairs;
  pairs.reserve(properties.size());
  // The map is taken by value, so its values can be moved out while its names are only read.
  for (auto& [name, value] : properties) {
    TARNEL_TRY(const InternedKey key, interner.intern(name));
    pairs.emplace_back(key, std::move(value));
  }
  return pairs;
}

Result<NodeRecord, EngineError> named_node_record(std::string_view type_name, Value id, Value title,
                                                  NamedPropertyMap properties,
                                                  StringInterner& interner) {
  TARNEL_TRY(const InternedKey type, interner.intern(type_name));
  TARNEL_TRY(PropertyList pairs, named_property_pairs(std::move(properties), interner));
  OwnProperties own;
  own.reserve(pairs.size());
  for (auto& [key, value] : pairs) own.insert_or_assign(key, std::move(value));
  NodeRecord record;
  record.set_id(std::move(id));
  record.set_title(std::move(title));
  record.node_type = type;
  // With an empty map and a Null id and title, the record allocates no box.
  record.set_own_properties(std::move(own));
  return record;
}

Result<EdgeRecord, EngineError> named_edge_record(std::string_view connection_type_name,
                                                  NamedPropertyMap properties,
                                                  StringInterner& interner) {
  TARNEL_TRY(const InternedKey type, interner.intern(connection_type_name));
  TARNEL_TRY(PropertyList pairs, named_property_pairs(std::move(properties), interner));
  return EdgeRecord{std::move(pairs), type};
}

}  // namespace tarnel::engine
