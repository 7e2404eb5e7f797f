#pragma once
// Small lookups the lint's property, predicate and pattern checks share: which node type a
// variable or node pattern stands for, whether a node type lacks a property, and how a
// comparison across types ends.
//
// Pure reads; any thread may call them.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/ast/pattern.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

// Variable name → node type name, both borrowed from the query being linted: each variable that a
// top-level MATCH or OPTIONAL MATCH binds with exactly one label the node type metadata knows.
using VariableTypeBindings = std::unordered_map<std::string_view, std::string_view>;

// The one node type a node pattern stands for: none with extra labels or label alternatives; its
// label when the node type metadata or the type index knows it (secondary labels do not count);
// without a label, the type bound to its variable.
[[nodiscard]] std::optional<std::string_view> effective_node_type(
    const NodePattern& node, const VariableTypeBindings& bindings, const DirGraph& graph);

// True only when the node type metadata lists at least one property for `node_type` and
// `property` is not among them. "id", "name", "type" and "title" are never unknown. Byte-exact.
[[nodiscard]] bool is_unknown_property(const DirGraph& graph, std::string_view node_type,
                                       std::string_view property);

// The closing phrase of a cross-type comparison warning; `subject` is "the property" or "both
// properties". Requires: `op` is not `RegexMatch`.
[[nodiscard]] std::string cross_type_consequence(ComparisonOp op, std::string_view subject);

}  // namespace tarnel::engine::cypher
