#pragma once
// Node and edge records built from name-keyed data, as the viewer's output capture receives it:
// every type and property name is interned into the target graph's interner on the way in.
//
// Interning needs exclusive use of the interner handle (it copies its table first when the table
// is shared). Two names with the same key but different texts come back as the interner's
// collision error; nothing else fails.

#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"
#include "engine/graph/storage/node_record.h"

namespace tarnel::engine {

// Property values by name. Names are case-sensitive: "Name" and "name" are two properties.
using NamedPropertyMap = std::unordered_map<std::string, Value>;

// Each (name, value) as (interned key, value), in the table's iteration order.
[[nodiscard]] Result<PropertyList, EngineError> named_property_pairs(NamedPropertyMap properties,
                                                                     StringInterner& interner);

// A node record with its own property map.
[[nodiscard]] Result<NodeRecord, EngineError> named_node_record(std::string_view type_name,
                                                                Value id, Value title,
                                                                NamedPropertyMap properties,
                                                                StringInterner& interner);

[[nodiscard]] Result<EdgeRecord, EngineError> named_edge_record(
    std::string_view connection_type_name, NamedPropertyMap properties, StringInterner& interner);

}  // namespace tarnel::engine
