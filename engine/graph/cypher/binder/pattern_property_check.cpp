/*
 * Decides whether a property key may be used on a node type by trying the accepting answers in
 * turn: the fixed keys, the type's metadata, then the declared schema. Only when all of them fail
 * is the list of names built and an UnknownProperty error returned.
 */
#include "engine/graph/cypher/binder/pattern_property_check.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/binder/closest_name.h"

namespace tarnel::engine::cypher {
namespace {

// The comparison is exact, so Name is not covered by name.
bool always_known(std::string_view property) {
  static constexpr std::array<std::string_view, 4> kAlways = {"id", "name", "type", "title"};
  return std::ranges::find(kAlways, property) != kAlways.end();
}

bool names(const std::vector<std::string>& list, std::string_view property) {
  return std::ranges::find(list, property) != list.end();
}

}  // namespace

bool schema_declares_property(const DirGraph& graph, std::string_view node_type,
                              std::string_view property) {
  const auto& schema = graph.declarations.schema_definition;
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
    // Membership in one group is enough: with the groups (a, b) and (c), b alone counts as
    // declared.
    for (const std::vector<std::string>& group : *definition.unique) {
      if (names(group, property)) return true;
    }
  }
  return false;
}

std::expected<void, EngineError::Schema> check_pattern_property_known(const DirGraph& graph,
                                                                      std::string_view node_type,
                                                                      std::string_view property) {
  if (always_known(property)) return {};
  const auto& metadata = *graph.node_type_metadata;
  const auto entry = metadata.find(node_type);
  // This comes before the schema lookup, so a type that has declared fields but no metadata still
  // accepts any key.
  if (entry == metadata.end() || entry->second.empty()) return {};
  if (entry->second.contains(property)) return {};
  if (schema_declares_property(graph, node_type, property)) return {};
  // The list holds metadata names alone, so a key accepted through the fixed set or the schema may
  // be absent from the message. Sorting keeps the text independent of the map's iteration order.
  std::vector<std::string> known;
  known.reserve(entry->second.size());
  for (const auto& [name, type] : entry->second) known.push_back(name);
  std::ranges::sort(known);
  return std::unexpected(EngineError::Schema{
      SchemaErrorKind::UnknownProperty,
      fmt::format("Unknown property '{}' on {}.{}\n  Valid properties: {}", property, node_type,
                  closest_name_hint(property, known), fmt::join(known, ", "))});
}

}  // namespace tarnel::engine::cypher
