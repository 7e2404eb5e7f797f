#pragma once
// The graph family of scalar functions: the functions that look at the graph rather than at
// values. Identity (id, elementid), a relationship's type and ends (type, startnode / start_node,
// endnode / end_node), labels, property keys and maps (labels, keys, properties), a bound path's
// members (nodes, relationships / rels), degrees (degree, indegree, outdegree) and the undirected
// hop distance of two bound nodes (shortest_path_length).
//
// Most functions read the row's bindings first (a variable bound to a node, an edge or a path)
// and fall back to the value an expression computes (a Node or Relationship value, a NodeRef, a
// Map). Unsuitable input gives Null and an argument's evaluation error is dropped; only properties
// and shortest_path_length check their argument counts, and shortest_path_length its argument
// kinds. A damaged graph (a key the interner does not hold) still fails the call.
//
// Thread safety: re-entrant; reads the graph through shared references only.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/graph/cypher/exec/functions/function_dispatch.h"

namespace tarnel::engine {
struct EdgeRecord;
class NodeEdgeCursor;
}  // namespace tarnel::engine

namespace tarnel::engine::cypher {

// None when `name` is not one of the family's names.
[[nodiscard]] FamilyOutcome graph_function(const CypherExecutor& executor, std::string_view name,
                                           std::span<const Expression> args, const ResultRow& row);

// The node an argument stands for: a variable bound to a node in the row, else the index of the
// NodeRef it evaluates to; none for anything else (an evaluation error included).
[[nodiscard]] std::optional<std::uint32_t> resolve_node_argument(const CypherExecutor& executor,
                                                                 const Expression& argument,
                                                                 const ResultRow& row);

// The edge's properties as a map: "type" with its connection type name, then each stored property
// whose key has a name (a stored "type" wins over the connection type).
[[nodiscard]] EvalResult relationship_properties_map(const CypherExecutor& executor,
                                                     const EdgeRecord& edge);

// The number of edges the cursor yields, walking it to its end.
[[nodiscard]] std::uint64_t count_cursor_edges(NodeEdgeCursor cursor);

}  // namespace tarnel::engine::cypher
