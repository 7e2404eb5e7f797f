/*
 * Turns ontology declarations into the lists and counts that the checks work on. Class questions
 * all rest on the is_a chain: widening a class walks the chain of every declared class, and node
 * counts and exemption lists build on that widening. Edge questions walk the live edges and
 * compare interned type keys. Nothing is cached, so each call pays for its walk again.
 */
#include "engine/graph/cypher/procedures/ontology_declarations.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"

namespace tarnel::engine::cypher {

bool ontology_declared(const DirGraph& graph) {
  const records::OntologyStore& ontology = *graph.declarations.ontology;
  return !ontology.classes.empty() || !ontology.relationships.empty();
}

// The pushes follow the enum's order, which gives the ascending result. Callers search this list
// before running a check, so a condition changed here changes which checks run.
std::vector<CheckKind> declared_check_kinds(const records::RelationshipDecl& decl) {
  std::vector<CheckKind> kinds;
  if (decl.domain) kinds.push_back(CheckKind::Domain);
  if (decl.range) kinds.push_back(CheckKind::Range);
  if (decl.required) kinds.push_back(CheckKind::Required);
  if (!decl.required_properties.empty()) kinds.push_back(CheckKind::RequiredProperties);
  if (!decl.property_types.empty()) kinds.push_back(CheckKind::PropertyTypes);
  if (decl.cardinality) kinds.push_back(CheckKind::Cardinality);
  // A declaration that names an inverse without enforcing it gets no inverse check.
  if (decl.inverse_name && decl.inverse_enforced) kinds.push_back(CheckKind::Inverse);
  if (decl.symmetric) kinds.push_back(CheckKind::Symmetric);
  if (decl.transitive) kinds.push_back(CheckKind::Transitive);
  return kinds;
}

std::vector<std::string> node_type_ancestors(const records::ClassMap& classes,
                                             std::string_view class_name) {
  std::vector<std::string> chain;
  const std::string* current = nullptr;
  // The bound is what ends a cycle: with A is_a B and B is_a A the map has two entries, so the
  // walk stops after two steps.
  for (std::size_t step = 0; step < classes.size(); ++step) {
    const auto it = classes.find(current != nullptr ? *current : std::string(class_name));
    if (it == classes.end() || !it->second.is_a) break;
    current = &*it->second.is_a;
    // The parent is added before anyone looks it up, so an undeclared parent still ends the chain:
    // Dog is_a Animal gives {Animal} even when only Dog is declared.
    chain.push_back(*current);
  }
  return chain;
}

std::vector<std::string> class_with_descendants(const records::ClassMap& classes,
                                                std::string_view class_name) {
  std::vector<std::string> names = {std::string(class_name)};
  for (const auto& [name, decl] : classes) {
    // Indirect descendants count too. With Dog is_a Animal and Puppy is_a Dog, the chain of Puppy
    // is {Dog, Animal}, so widening Animal gives Animal, Dog, Puppy.
    const std::vector<std::string> chain = node_type_ancestors(classes, name);
    if (std::ranges::find(chain, class_name) != chain.end()) names.push_back(name);
  }
  return names;
}

std::vector<std::string> widened_class_names(std::span<const std::string> classes,
                                             const records::ClassMap& class_map) {
  std::vector<std::string> names;
  for (const std::string& name : classes) {
    for (std::string& widened : class_with_descendants(class_map, name)) {
      // Overlapping classes leave repeats: {Animal, Dog} gives Animal, Dog, Puppy, Dog, Puppy. A
      // caller that needs each name once must collapse them, as a set does.
      names.push_back(std::move(widened));
    }
  }
  return names;
}

std::vector<std::string> distinct_names(std::span<const std::string> names) {
  // The views point into `names`, which outlives the set. The first position of a name wins: {b,
  // a, b} gives {b, a}.
  std::set<std::string_view> seen;
  std::vector<std::string> out;
  for (const std::string& name : names) {
    if (seen.insert(name).second) out.push_back(name);
  }
  return out;
}

std::vector<std::string> property_type_names(
    const std::map<std::string, std::string>& property_types) {
  std::vector<std::string> names;
  names.reserve(property_types.size());
  // The names are the map's own keys, so looking one up again in the same map finds its type.
  for (const auto& [name, type] : property_types) names.push_back(name);
  return names;
}

bool relationship_has_edges(const DirGraph& graph, std::string_view relationship) {
  const InternedKey key = InternedKey::of(relationship);
  bool found = false;
  backend_live_edges(graph.backend, [&](std::uint32_t, std::uint32_t, InternedKey type) {
    found = type == key;
    // Returning false ends the walk, so a match can't be overwritten by a later edge of another
    // type.
    return !found;
  });
  return found;
}

std::uint64_t relationship_edge_count(const DirGraph& graph, std::string_view relationship) {
  const InternedKey key = InternedKey::of(relationship);
  std::uint64_t count = 0;
  backend_live_edges(graph.backend, [&](std::uint32_t, std::uint32_t, InternedKey type) {
    if (type == key) ++count;
  });
  return count;
}

std::uint64_t class_node_count(const DirGraph& graph, std::string_view class_name) {
  std::uint64_t count = 0;
  for (const std::string& name :
       class_with_descendants(graph.declarations.ontology->classes, class_name)) {
    // Adds up list sizes without resolving the nodes, so an index entry that does not resolve is
    // counted here.
    if (const auto nodes = type_index_lookup(graph.type_index, name)) count += nodes->size();
  }
  return count;
}

Result<std::optional<std::string_view>, std::string> node_primary_type_name(const DirGraph& graph,
                                                                            std::uint32_t node) {
  const std::optional<InternedKey> type = backend_node_type(graph.backend, node);
  // A node without a type is an empty success, not an error; a type key without a name is the
  // error below. Callers must test both levels.
  if (!type) return std::optional<std::string_view>();
  auto name = graph.interner.resolve(*type);
  if (!name) {
    return std::unexpected(fmt::format("InternedKey {} not found in StringInterner ({} entries)",
                                       type->value(), graph.interner.size()));
  }
  return std::optional<std::string_view>(*name);
}

}  // namespace tarnel::engine::cypher
