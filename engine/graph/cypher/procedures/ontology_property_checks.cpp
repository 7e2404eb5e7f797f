/*
 * Finds the nodes and edges whose stored properties break a declaration, for the required and the
 * type check alike. The edge side walks all edges once per call, keeps those of the relationship's
 * type and marks findings whose source class is excused. The node side widens the class to its
 * descendants, takes each type's nodes from the type index and tests them one at a time. On both
 * sides Null counts as absent, and a name is reported as the declaration spells it.
 */
#include "engine/graph/cypher/procedures/ontology_property_checks.h"

#include <algorithm>
#include <set>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/cypher/procedures/value_type_match.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"
#include "engine/graph/storage/node_view.h"

namespace tarnel::engine::cypher {
namespace {

// A linear search over the edge's property list; the returned pointer refers into that list and is
// valid only as long as it is.
const Value* edge_property(const EdgeProperties& properties, InternedKey key) {
  for (const auto& [property, value] : properties) {
    if (property == key) return &value;
  }
  return nullptr;
}

// The names of `names` an edge's property list fails: absent or Null for the required check; a
// present value of another type for the property_types check.
std::vector<std::string> failing_edge_properties(const EdgeProperties& properties, CheckKind kind,
                                                 std::span<const std::string> required,
                                                 const std::map<std::string, std::string>& types) {
  std::vector<std::string> failing;
  if (kind == CheckKind::RequiredProperties) {
    for (const std::string& name : required) {
      const Value* value = edge_property(properties, InternedKey::of(name));
      if (value == nullptr || value->is_null()) failing.push_back(name);
    }
    return failing;
  }
  for (const auto& [name, type] : types) {
    const Value* value = edge_property(properties, InternedKey::of(name));
    // An absent or Null value passes, since only the required check judges presence. For an edge
    // with b = Null, a required b fails but a typed b does not.
    if (value != nullptr && !value->is_null() && !value_matches_type_name(value->kind(), type)) {
      failing.push_back(name);
    }
  }
  return failing;
}

// The classes excused from the check: each listed class widened to its descendants.
std::set<std::string, std::less<>> exempt_classes(const DirGraph& graph,
                                                  const records::RelationshipDecl& decl,
                                                  std::string_view check) {
  std::set<std::string, std::less<>> classes;
  const auto listed = decl.exempt.find(std::string(check));
  // A check without an entry gives an empty set, which lets the edge walk skip looking up source
  // types.
  if (listed == decl.exempt.end()) return classes;
  for (std::string& name :
       widened_class_names(listed->second, graph.declarations.ontology->classes)) {
    // Widening can repeat a name when listed classes overlap; the set keeps it once.
    classes.insert(std::move(name));
  }
  return classes;
}

}  // namespace

Result<std::vector<EdgePropertyFinding>, std::string> relationship_property_violations(
    const DirGraph& graph, std::string_view relationship, const records::RelationshipDecl& decl,
    CheckKind kind) {
  const bool required_check = kind == CheckKind::RequiredProperties;
  const std::vector<std::string> required = distinct_names(decl.required_properties);
  const auto exempt =
      exempt_classes(graph, decl, required_check ? kRequiredPropertiesCheck : kPropertyTypesCheck);
  const InternedKey key = InternedKey::of(relationship);
  // Held until the function returns, so the edge records and their properties are read within this
  // scope.
  const auto scope = arena_begin_read(graph.backend);
  std::vector<EdgePropertyFinding> findings;
  std::optional<std::string> failure;
  backend_for_each_edge(graph.backend, [&](std::uint32_t edge, std::uint32_t source,
                                           std::uint32_t target, InternedKey type) {
    if (type != key) return true;
    // An edge without a record is treated as having no properties: it fails every required name
    // and passes the type check.
    const EdgeRecord* record = backend_edge_record(graph.backend, edge);
    static const EdgeProperties kNone;
    std::vector<std::string> failing = failing_edge_properties(
        record != nullptr ? record->properties : kNone, kind, required, decl.property_types);
    if (failing.empty()) return true;
    bool excused = false;
    if (!exempt.empty()) {
      auto source_type = node_primary_type_name(graph, source);
      if (!source_type) {
        failure = std::move(source_type).error();
        return false;
      }
      // Only the source's primary type can excuse an edge. A source without a type is not excused,
      // and an excused edge is still recorded below, with its flag set.
      excused = *source_type && exempt.contains(**source_type);
    }
    findings.push_back({std::move(failing), source, target, excused});
    return true;
  });
  // The callback can only return whether to go on, so an error is parked in `failure` and must be
  // tested before the partial findings are returned.
  if (failure) return std::unexpected(std::move(*failure));
  return findings;
}

Result<std::vector<std::string>, std::string> failing_class_properties(
    const DirGraph& graph, const NodeView& node, std::string_view type_name,
    const records::ClassDecl& decl, std::string_view check,
    std::span<const std::string> properties) {
  const bool required_check = check == kRequiredPropertiesCheck;
  std::vector<std::string> failing;
  for (const std::string& property : properties) {
    // The declared name may be stored under another one for this type, so the lookup uses the
    // canonical name while the declared name is reported.
    const std::string_view stored = canonical_property_name(graph, type_name, property);
    const ValueLookup lookup = node_property_by_name(node, stored);
    const Value* value = lookup.get();
    const bool present = value != nullptr && !value->is_null();
    if (required_check) {
      if (!present) failing.push_back(property);
      continue;
    }
    const auto declared = decl.property_types.find(property);
    // The type check expects names taken from the declaration's own property_types, as
    // property_type_names gives them. Another name is an error even when the node lacks the
    // property.
    if (declared == decl.property_types.end()) return std::unexpected("no entry found for key");
    if (present && !value_matches_type_name(value->kind(), declared->second)) {
      failing.push_back(property);
    }
  }
  return failing;
}

Result<ClassScan, std::string> class_property_violations(const DirGraph& graph,
                                                         std::string_view class_name,
                                                         const records::ClassDecl& decl,
                                                         std::string_view check,
                                                         std::span<const std::string> properties) {
  const auto scope = arena_begin_read(graph.backend);
  ClassScan scan;
  for (std::string& type_name :
       class_with_descendants(graph.declarations.ontology->classes, class_name)) {
    const std::optional<TypeNodeList> nodes = type_index_lookup(graph.type_index, type_name);
    if (!nodes) continue;
    for (const std::uint32_t node : *nodes) {
      const std::optional<NodeView> view = storage_resolve_node(graph.backend, node);
      if (!view) continue;
      // Counts nodes that resolve, passing ones included: 10 index entries of which 2 do not
      // resolve give 8.
      ++scan.examined;
      TARNEL_TRY(std::vector<std::string> failing,
                 failing_class_properties(graph, *view, type_name, decl, check, properties));
      // `type_name` is copied, not moved, because the remaining nodes of this type still need it
      // for their property lookups.
      if (!failing.empty()) scan.violations.push_back({type_name, std::move(failing), node});
    }
  }
  return scan;
}

}  // namespace tarnel::engine::cypher
