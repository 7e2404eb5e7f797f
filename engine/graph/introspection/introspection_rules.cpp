#include "engine/graph/introspection/introspection_rules.h"

#include <unordered_set>

#include "engine/datatypes/value_compare.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/property_names.h"

namespace tarnel::engine {

namespace {

const Value* first_value(PropertyPairSpan pairs, std::string_view name) {
  for (const auto& [n, v] : pairs) {
    if (n == name) return &v;
  }
  return nullptr;
}

}  // namespace

bool is_user_node_type(const DirGraph& graph, std::string_view name) {
  for (std::string_view internal : kInternalNodeTypes) {
    if (name == internal) return false;
  }
  const auto& parents = *graph.parent_types;
  return parents.empty() || !parents.contains(name);
}

std::uint64_t count_user_node_types(const DirGraph& graph) {
  // A name may be listed by both the live table and the mapped directory; count it once.
  std::unordered_set<std::string_view> seen;
  std::uint64_t count = 0;
  for (std::string_view name : collect_node_type_names(graph.type_index)) {
    if (seen.insert(name).second && is_user_node_type(graph, name)) ++count;
  }
  return count;
}

std::string special_column_kind_names(const SpecialColumnFlags& flags) {
  static constexpr std::pair<SpecialColumnKind, std::string_view> kOrder[] = {
      {SpecialColumnKind::Timeseries, "ts"},
      {SpecialColumnKind::Geometry, "geo"},
      {SpecialColumnKind::Location, "loc"},
      {SpecialColumnKind::Vector, "vec"},
  };
  std::string out;
  for (const auto& [kind, short_name] : kOrder) {
    if (!flags[static_cast<std::size_t>(kind)]) continue;
    if (!out.empty()) out += ',';
    out += short_name;
  }
  return out;
}

bool properties_differ_on(std::span<const std::string> names, PropertyPairSpan left,
                          PropertyPairSpan right) {
  if (names.empty()) return true;
  for (const std::string& name : names) {
    const Value* a = first_value(left, name);
    const Value* b = first_value(right, name);
    if ((a == nullptr) != (b == nullptr)) return true;
    if (a && !value_eq(*a, *b)) return true;
  }
  return false;
}

}  // namespace tarnel::engine
