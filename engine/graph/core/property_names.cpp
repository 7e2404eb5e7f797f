/*
 * Maps a caller's property name to the field that holds it, and lists node type names. A field
 * read first puts the name into canonical form through the graph's alias tables, then picks a
 * built-in field or a stored property. The type name queries join two sources, the type index and
 * the declared metadata, so a type known to just one of them still counts.
 */
#include "engine/graph/core/property_names.h"

#include <algorithm>
#include <unordered_set>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/node_view.h"

namespace tarnel::engine {

std::string_view canonical_property_name(const DirGraph& graph, std::string_view node_type,
                                         std::string_view name) {
  const auto& ids = *graph.id_field_aliases;
  const auto& titles = *graph.title_field_aliases;
  if (ids.empty() && titles.empty()) return name;
  // Aliases hold per type: if "Person" declares "email" as its id field, "email" reads the id of a
  // Person but stays a plain property for a type without that alias.
  if (const auto it = ids.find(node_type); it != ids.end() && it->second == name) return "id";
  if (const auto it = titles.find(node_type); it != titles.end() && it->second == name) {
    return "title";
  }
  return name;
}

std::optional<Value> node_field_by_name(const DirGraph& graph, std::string_view node_type,
                                        std::uint32_t node, std::string_view name) {
  const std::string_view canonical = canonical_property_name(graph, node_type, name);
  if (canonical == "id") return backend_node_id_value(graph.backend, node);
  if (canonical == "title") return backend_node_title_value(graph.backend, node);
  // The argument is handed back without asking the node, so the caller must pass the node's real
  // type.
  if (canonical == "type") return Value::string(node_type);
  return backend_node_property_value(graph.backend, node, InternedKey::of(canonical));
}

bool graph_has_node_type(const DirGraph& graph, std::string_view name) {
  if (type_index_contains(graph.type_index, name)) return true;
  return graph.node_type_metadata->contains(name);
}

std::vector<std::string> node_type_names(const DirGraph& graph) {
  std::unordered_set<std::string_view> seen;
  for (std::string_view name : collect_node_type_names(graph.type_index)) seen.insert(name);
  for (const auto& [name, _] : *graph.node_type_metadata) seen.insert(name);
  return {seen.begin(), seen.end()};
}

std::uint64_t union_key_count(const DirGraph& graph) { return node_type_names(graph).size(); }

std::vector<std::string> user_node_types(const DirGraph& graph) {
  std::vector<std::string> names = node_type_names(graph);
  std::erase_if(names, [](const std::string& n) {
    return std::ranges::find(kInternalNodeTypes, std::string_view(n)) !=
           std::end(kInternalNodeTypes);
  });
  return names;
}

}  // namespace tarnel::engine
