#pragma once
// What a graph knows of the node labels a query names: whether a label names nodes at all, and
// whether the graph knows any node type. The pattern lint and the strict node-type validation draw
// both lines the same way.
//
// Pure reads of a shared graph; any thread may call them.

#include <string_view>

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

// A label is known when the node type metadata has it as a key, the type index contains it, or
// (on a graph with secondary labels) it is a secondary label. Tested in that order.
[[nodiscard]] bool node_label_known(const DirGraph& graph, std::string_view label);

// Whether the graph knows at least one node type: its node type metadata is not empty or its
// type index names a type.
[[nodiscard]] bool graph_knows_node_types(const DirGraph& graph);

}  // namespace tarnel::engine::cypher
