/*
 * Answers small questions about a graph's node types from its shared tables, and compares two
 * property lists on chosen names. Counting applies the user-type test once to each distinct name.
 * The special column flags are gathered per type from the declarations, the type metadata and the
 * embedding stores into an array indexed by kind, which a separate function turns into short names
 * in an order of its own.
 */
#include "engine/graph/introspection/introspection_rules.h"

#include <unordered_set>

#include "engine/datatypes/value_compare.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/property_names.h"

namespace tarnel::engine {

namespace {

// The pointer leads into the caller's span and is valid only as long as that is. A pair that holds
// a null value still gives a pointer; only a missing name gives nullptr.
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
    // The insertion comes before the test, so a repeated name is dropped whether or not its first
    // occurrence was a user type.
    if (seen.insert(name).second && is_user_node_type(graph, name)) ++count;
  }
  return count;
}

std::unordered_map<std::string, SpecialColumnFlags> node_type_spatial_flags(
    const DirGraph& graph, std::span<const std::string_view> names) {
  const GraphDeclarations& declared = graph.declarations;
  const auto& metadata = *graph.node_type_metadata;
  std::unordered_map<std::string, SpecialColumnFlags> out;
  for (const std::string_view name : names) {
    const auto recorded = metadata.find(name);
    // A type may be known to the type index alone, so the metadata iterator can still be at the
    // end below and is tested again before use.
    if (recorded == metadata.end() && !type_index_contains(graph.type_index, name)) continue;
    SpecialColumnFlags flags{};
    const std::string key(name);
    flags[static_cast<std::size_t>(SpecialColumnKind::Timeseries)] =
        declared.timeseries_configs.contains(key);
    if (const auto spatial = declared.spatial_configs.find(key);
        spatial != declared.spatial_configs.end()) {
      const records::SpatialConfig& config = spatial->second;
      flags[static_cast<std::size_t>(SpecialColumnKind::Location)] =
          config.location.has_value() || !config.points.empty();
      flags[static_cast<std::size_t>(SpecialColumnKind::Geometry)] =
          config.geometry.has_value() || !config.shapes.empty();
    }
    // This second source can only raise the flag, so a location found in the spatial configuration
    // is kept.
    if (recorded != metadata.end() && recorded->second.contains(std::string_view("point"))) {
      flags[static_cast<std::size_t>(SpecialColumnKind::Location)] = true;
    }
    // Stores are keyed by (type, property): the first key at or after (type, "") is the type's
    // first store when it has one.
    const auto store = graph.embedding_stores.lower_bound({key, std::string()});
    // The search may land on the next type's store, so the type is compared again: with stores for
    // "Town" alone, asking for "City" finds the "Town" entry and must answer false.
    flags[static_cast<std::size_t>(SpecialColumnKind::Vector)] =
        store != graph.embedding_stores.end() && store->first.first == key;
    out.insert_or_assign(key, flags);
  }
  return out;
}

std::string special_column_kind_names(const SpecialColumnFlags& flags) {
  // The array order is the output order and differs from the enum's, with geometry ahead of
  // location: location and geometry together read "geo,loc".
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
    // A name missing on both sides counts as equal, while a pair holding null against no pair at
    // all counts as a difference. Past this line both pointers are set or neither is, so testing
    // one is enough before both are read.
    if ((a == nullptr) != (b == nullptr)) return true;
    if (a && !value_eq(*a, *b)) return true;
  }
  return false;
}

}  // namespace tarnel::engine
