#pragma once
// Whether some node type of the graph's node type metadata lists a property named "type",
// "node_type" or "label". While none does, a read of v.type, v.node_type or v.label can only mean
// the node's type, and count-by-type fusion may answer it from the type index; once one does, such
// a read stays an ordinary property read.

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

[[nodiscard]] bool graph_has_type_like_property(const DirGraph& graph);

}  // namespace tarnel::engine::cypher
