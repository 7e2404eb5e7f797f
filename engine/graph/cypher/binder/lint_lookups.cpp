/*
 * Answers the type and property questions of the lint from the node type metadata, the type index
 * and the variable bindings. The answers lean towards silence: where the graph's tables cannot
 * settle a question, the result is "no type" or "not unknown", so that a caller has nothing to
 * warn about.
 */
#include "engine/graph/cypher/binder/lint_lookups.h"

#include <fmt/format.h>

#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine::cypher {

std::optional<std::string_view> effective_node_type(const NodePattern& node,
                                                    const VariableTypeBindings& bindings,
                                                    const DirGraph& graph) {
  if (!node.extra_labels.empty() || node.alt_labels) return std::nullopt;
  if (node.node_type) {
    const std::string& label = *node.node_type;
    if (graph.node_type_metadata->contains(label) || type_index_contains(graph.type_index, label)) {
      return std::string_view(label);
    }
    // An unknown label ends the lookup even if the variable is bound elsewhere; the binding is
    // consulted only for nodes written without a label.
    return std::nullopt;
  }
  if (node.variable && !bindings.empty()) {
    const auto it = bindings.find(*node.variable);
    // After `(p:Person)`, the p in `(p)-[:KNOWS]->(q)` resolves to Person here, while an unbound q
    // falls through to no type.
    if (it != bindings.end()) return it->second;
  }
  return std::nullopt;
}

bool is_unknown_property(const DirGraph& graph, std::string_view node_type,
                         std::string_view property) {
  if (property == "id" || property == "name" || property == "type" || property == "title") {
    return false;
  }
  const auto& metadata = *graph.node_type_metadata;
  const auto it = metadata.find(node_type);
  // A type that is missing or lists no properties proves nothing about what its nodes carry, so
  // the read is not called unknown.
  if (it == metadata.end() || it->second.empty()) return false;
  return !it->second.contains(property);
}

// The operator decides the outcome: across types `=` drops the rows that have the property, `<>`
// keeps them, and the orderings give null. The ordering text is the same for all rows and leaves
// `subject` out.
std::string cross_type_consequence(ComparisonOp op, std::string_view subject) {
  switch (op) {
    case ComparisonOp::Equals:
      return fmt::format(
          "cross-type values are never equal, so this filters out every row that "
          "has {}.",
          subject);
    case ComparisonOp::NotEquals:
      return fmt::format("this matches every row that has {} (cross-type values are never equal).",
                         subject);
    case ComparisonOp::LessThan:
    case ComparisonOp::LessThanEq:
    case ComparisonOp::GreaterThan:
    case ComparisonOp::GreaterThanEq:
    case ComparisonOp::RegexMatch:
      break;
  }
  return "a cross-type ordering comparison is null in openCypher, so this filters out every row.";
}

}  // namespace tarnel::engine::cypher
