/*
 * Turns the key lists declared on a graph into its in-memory property, composite, range and
 * unique-key indexes. Each build resolves the property names to their stored form, makes a fresh
 * segment or map from the type's nodes, and installs it over any entry with the same key.
 * Normalising the lists only sets `index_rebuild_pending`; the first single build that finds the
 * mark set clears it and rebuilds everything declared before doing its own work. The mark must be
 * off while rebuild_indexes runs, since it goes through those same single builds.
 */
#include "engine/graph/io/index_rebuild.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "engine/graph/core/declared_index_builds.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/indexes/index_tables.h"

namespace tarnel::engine {
namespace {

// std::unique drops only neighbouring duplicates, so the sort has to come first: b, a, b becomes
// a, b, b and then a, b.
template <class List>
void sort_unique(List& list) {
  std::stable_sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

Result<IndexValueRead, EngineError> resolve_read(DirGraph& graph, std::string_view node_type,
                                                 std::string_view property) {
  TARNEL_TRY(auto resolved, resolve_index_property(graph, node_type, property));
  return index_value_read(resolved.first, resolved.second);
}

Result<std::vector<IndexValueRead>, EngineError> resolve_all(
    DirGraph& graph, std::string_view node_type, const std::vector<std::string>& properties) {
  std::vector<IndexValueRead> out;
  out.reserve(properties.size());
  for (const auto& property : properties) {
    TARNEL_TRY(auto resolved, resolve_read(graph, node_type, property));
    out.push_back(resolved);
  }
  return out;
}

// Runs the pending rebuild first when a single build finds the graph's indexes unbuilt.
Result<void, EngineError> settle_pending(DirGraph& graph) {
  if (!graph.indexes.index_rebuild_pending) return {};
  // Cleared before the rebuild, not after: rebuild_indexes calls the public builds, which come
  // back here, and with the mark still set they would recurse without end.
  graph.indexes.index_rebuild_pending = false;
  return rebuild_indexes(graph);
}

// Does not settle a pending rebuild itself, as it is called only from within rebuild_indexes. The
// map is filed under the declared names in their declared order, while the values are read through
// the resolved ones.
Result<void, EngineError> build_unique_keys(DirGraph& graph, const std::string& node_type,
                                            const std::vector<std::string>& properties) {
  TARNEL_TRY(auto resolved, resolve_all(graph, node_type, properties));
  UniqueKeyMap map = build_unique_key_map(graph, node_type, resolved);
  graph.indexes.unique_keys.insert_or_assign(PropertyListKey{node_type, properties},
                                             std::move(map));
  return {};
}

}  // namespace

Result<std::pair<std::string, InternedKey>, EngineError> resolve_index_property(
    DirGraph& graph, std::string_view node_type, std::string_view property) {
  std::string stored(canonical_property_name(graph, node_type, property));
  // The key comes from the stored name, not the name asked for, so an alias and its target resolve
  // to the same key. Interning can fail, and that error ends the build that asked.
  TARNEL_TRY(InternedKey key, graph.interner.intern(stored));
  return std::pair{std::move(stored), key};
}

void normalize_index_key_lists(DirGraph& graph) {
  sort_unique(graph.property_index_keys);
  // The inner lists are sorted before the outer one so that declarations differing only in
  // property order become equal: (T, [b, a]) and (T, [a, b]) both read (T, [a, b]), and one is
  // dropped.
  for (auto& [type, properties] : graph.composite_index_keys) {
    std::stable_sort(properties.begin(), properties.end());
  }
  sort_unique(graph.composite_index_keys);
  sort_unique(graph.range_index_keys);
  sort_unique(graph.unique_constraint_keys);
  graph.indexes.index_rebuild_pending = true;
}

Result<void, EngineError> build_property_index(DirGraph& graph, std::string_view node_type,
                                               std::string_view property) {
  // Settled first because this build installs just one index; the other declared ones would
  // otherwise stay unbuilt.
  TARNEL_TRY_VOID(settle_pending(graph));
  TARNEL_TRY(auto resolved, resolve_read(graph, node_type, property));
  auto segment = build_property_segment(graph, node_type, resolved);
  // The index is filed under the name the caller gave, although its values were read under the
  // resolved name. The new one-segment list replaces the whole former list, so segments from an
  // earlier build do not linger.
  graph.indexes.property.insert_or_assign(
      PropertyKey{std::string(node_type), std::string(property)},
      std::vector<std::shared_ptr<const PropertyIndexSegment>>{std::move(segment)});
  return {};
}

Result<void, EngineError> build_composite_index(DirGraph& graph, std::string_view node_type,
                                                const std::vector<std::string>& properties) {
  TARNEL_TRY_VOID(settle_pending(graph));
  // Copied so that the names can be moved into the key once they are resolved. Their order is kept
  // as given and is part of the key.
  std::vector<std::string> names = properties;
  TARNEL_TRY(auto resolved, resolve_all(graph, node_type, names));
  auto segment = build_composite_segment(graph, node_type, resolved);
  graph.indexes.composite.insert_or_assign(
      PropertyListKey{std::string(node_type), std::move(names)},
      std::vector<std::shared_ptr<const CompositeIndexSegment>>{std::move(segment)});
  return {};
}

Result<void, EngineError> build_range_index(DirGraph& graph, std::string_view node_type,
                                            std::string_view property) {
  TARNEL_TRY_VOID(settle_pending(graph));
  TARNEL_TRY(auto resolved, resolve_read(graph, node_type, property));
  auto segment = build_range_segment(graph, node_type, resolved);
  graph.indexes.range.insert_or_assign(
      PropertyKey{std::string(node_type), std::string(property)},
      std::vector<std::shared_ptr<const RangeIndexSegment>>{std::move(segment)});
  return {};
}

// Builds one kind after another and stops at the first error, leaving the indexes installed up to
// then in place.
Result<void, EngineError> rebuild_indexes(DirGraph& graph) {
  // The builds below never add to the key lists, but each takes its key by copy so that the list
  // may be replaced while building.
  auto property_keys = graph.property_index_keys;
  for (const auto& [type, property] : property_keys) {
    TARNEL_TRY_VOID(build_property_index(graph, type, property));
  }
  auto composite_keys = graph.composite_index_keys;
  for (const auto& [type, properties] : composite_keys) {
    TARNEL_TRY_VOID(build_composite_index(graph, type, properties));
  }
  // The list is refilled from the installed composite indexes, so it also names those that were
  // present without being declared, and its order becomes that of the index table.
  graph.composite_index_keys.clear();
  for (const auto& entry : graph.indexes.composite)
    graph.composite_index_keys.push_back(entry.first);
  auto range_keys = graph.range_index_keys;
  for (const auto& [type, property] : range_keys) {
    TARNEL_TRY_VOID(build_range_index(graph, type, property));
  }
  auto unique_keys = graph.unique_constraint_keys;
  for (const auto& [type, properties] : unique_keys) {
    TARNEL_TRY_VOID(build_unique_keys(graph, type, properties));
  }
  return {};
}

}  // namespace tarnel::engine
