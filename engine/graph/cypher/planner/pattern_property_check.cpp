/*
 * Looks up one property name in what the schema declares for one node type, trying the field
 * lists, field types, primary key and unique groups in turn until one matches.
 */
#include "engine/graph/cypher/planner/pattern_property_check.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine::cypher {
namespace {

bool names(const std::vector<std::string>& list, std::string_view property) {
  return std::ranges::find(list, property) != list.end();
}

}  // namespace

bool schema_declares_property(const DirGraph& graph, std::string_view node_type,
                              std::string_view property) {
  const auto& schema = graph.declarations.schema_definition;
  // The caller gets the same false for a graph without a schema and for a schema that lacks the
  // property.
  if (!schema) return false;
  const auto found = schema->node_schemas.find(std::string(node_type));
  if (found == schema->node_schemas.end()) return false;
  const records::NodeSchemaDefinition& definition = found->second;
  if (names(definition.required_fields, property) || names(definition.optional_fields, property)) {
    return true;
  }
  if (definition.field_types.contains(std::string(property))) return true;
  if (definition.primary_key && *definition.primary_key == property) return true;
  if (definition.unique) {
    // One member of a group is enough: with groups (a, b) and (c), `b` matches the first.
    for (const std::vector<std::string>& group : *definition.unique) {
      if (names(group, property)) return true;
    }
  }
  return false;
}

}  // namespace tarnel::engine::cypher
