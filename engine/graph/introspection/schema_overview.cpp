/*
 * Builds sorted listings of a graph's node types and connection types by joining catalogue names
 * with recorded metadata and counts. Connection types take two steps: interned keys are first
 * resolved to a sorted, distinct name list, and the rows are then made in that order, so they need
 * no sort of their own. A name without metadata still gets a row, with its lists empty.
 */
#include "engine/graph/introspection/schema_overview.h"

#include <algorithm>
#include <unordered_set>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/dir_graph_caches.h"
#include "engine/graph/core/node_labels.h"
#include "engine/graph/core/property_names.h"

namespace tarnel::engine {
namespace {

std::vector<std::string> sorted_names(const std::unordered_set<std::string>& names) {
  std::vector<std::string> out(names.begin(), names.end());
  std::ranges::sort(out);
  return out;
}

}  // namespace

std::vector<NodeTypeOverview> schema_overview_text(const DirGraph& graph) {
  std::vector<NodeTypeOverview> out;
  for (std::string& name : node_type_names(graph)) {
    NodeTypeOverview entry;
    if (const auto recorded = graph.node_type_metadata->find(name);
        recorded != graph.node_type_metadata->end()) {
      entry.properties.assign(recorded->second.begin(), recorded->second.end());
      std::ranges::sort(entry.properties);
    }
    // Counted before the move below, which leaves `name` with an unspecified value.
    entry.node_count = count_nodes_of_type(graph, name);
    entry.name = std::move(name);
    out.push_back(std::move(entry));
  }
  std::ranges::sort(out, {}, &NodeTypeOverview::name);
  return out;
}

Result<std::vector<std::string>, EngineError> connection_type_rows(const DirGraph& graph) {
  std::vector<std::string> names;
  names.reserve(graph.declarations.connection_type_keys.size());
  for (const InternedKey key : graph.declarations.connection_type_keys) {
    TARNEL_TRY(const std::string_view name, graph.interner.resolve(key));
    // Copied into an owned string, so the returned names do not depend on the interner's storage.
    names.emplace_back(name);
  }
  std::ranges::sort(names);
  // `unique` drops only equal neighbours, hence the sort first: KNOWS, LIKES, KNOWS becomes KNOWS,
  // KNOWS, LIKES and then KNOWS, LIKES.
  const auto repeated = std::ranges::unique(names);
  names.erase(repeated.begin(), repeated.end());
  return names;
}

Result<std::vector<ConnectionTypeOverview>, EngineError> schema_overview_rows(
    const DirGraph& graph) {
  TARNEL_TRY(std::vector<std::string> names, connection_type_rows(graph));
  TARNEL_TRY(const EdgeTypeCounts counts, edge_type_counts(graph));
  const records::ConnectionTypeMetadata& metadata = *graph.declarations.connection_types;
  std::vector<ConnectionTypeOverview> out;
  out.reserve(names.size());
  for (std::string& name : names) {
    ConnectionTypeOverview entry;
    if (const auto info = metadata.find(name); info != metadata.end()) {
      entry.source_types = sorted_names(info->second.source_types);
      entry.target_types = sorted_names(info->second.target_types);
      for (const auto& [property, _] : info->second.property_types) {
        entry.properties.push_back(property);
      }
      std::ranges::sort(entry.properties);
    }
    // A type absent from the counts keeps the default of 0 edges.
    if (const auto count = counts->find(name); count != counts->end()) {
      entry.edge_count = count->second;
    }
    entry.name = std::move(name);
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace tarnel::engine
