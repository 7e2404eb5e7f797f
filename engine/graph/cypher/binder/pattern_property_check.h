#pragma once
// Whether a node type knows a property key written in a pattern's property map, and what the
// graph's schema definition declares for a node type.
//
// A key is known when the node type's properties list it or its schema definition names it; a
// type without a property list accepts every key, and "id", "name", "type" and "title" are always
// accepted. An unknown key is refused with the two-line error
//   Unknown property 'nmae' on Person. Did you mean 'name'?
//     Valid properties: age, name
//
// Pure functions over a graph that is only read; any thread may call them.

#include <expected>
#include <string_view>

#include "engine/base/engine_error.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

// True when the graph's schema definition of `node_type` names `property` among its required or
// optional fields, as a key of its field types, as its primary key or in one of its unique groups;
// false without a schema definition for the type.
[[nodiscard]] bool schema_declares_property(const DirGraph& graph, std::string_view node_type,
                                            std::string_view property);

// Nothing, or the `UnknownProperty` refusal of a pattern property key that `node_type` lacks.
[[nodiscard]] std::expected<void, EngineError::Schema> check_pattern_property_known(
    const DirGraph& graph, std::string_view node_type, std::string_view property);

}  // namespace tarnel::engine::cypher
