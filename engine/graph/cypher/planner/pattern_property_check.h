#pragma once
// What the graph's schema definition declares for a node type.
//
// Pure functions over a graph that is only read; any thread may call them.

#include <string_view>

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

// True when the graph's schema definition of `node_type` names `property` among its required or
// optional fields, as a key of its field types, as its primary key or in one of its unique groups;
// false without a schema definition for the type.
[[nodiscard]] bool schema_declares_property(const DirGraph& graph, std::string_view node_type,
                                            std::string_view property);

}  // namespace tarnel::engine::cypher
