#pragma once
// The schema overview of a graph: its node types with their recorded property types and node
// counts, and its connection types with their endpoint types, property names and edge counts.
// The schema procedures and the type listings read it; it comes from the graph's catalogues (type
// index, type metadata, connection metadata, connection type keys) and the edge-type count cache,
// never from a walk over nodes.
//
// Every list is sorted by name in byte order ("B" before "a"), as are the names within an entry.
//
// Thread safety: reads a shared graph; the edge-type counts are built under their own lock on
// first use (dir_graph_caches.h).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"

namespace tarnel::engine {

struct DirGraph;

struct NodeTypeOverview {
  std::string name;
  // (property name, recorded type text such as "Int64", "String" or "Null"), by property name.
  std::vector<std::pair<std::string, std::string>> properties;
  std::uint64_t node_count = 0;
};

struct ConnectionTypeOverview {
  std::string name;
  std::vector<std::string> source_types;
  std::vector<std::string> target_types;
  std::vector<std::string> properties;
  std::uint64_t edge_count = 0;
};

// Every node type the type index or the type metadata knows.
[[nodiscard]] std::vector<NodeTypeOverview> schema_overview_text(const DirGraph& graph);

// The names of the graph's connection types, once each. A connection type key the interner
// cannot name is the interner's internal error.
[[nodiscard]] Result<std::vector<std::string>, EngineError> connection_type_rows(
    const DirGraph& graph);

// The connection types of `connection_type_rows` with their metadata and edge counts.
[[nodiscard]] Result<std::vector<ConnectionTypeOverview>, EngineError> schema_overview_rows(
    const DirGraph& graph);

}  // namespace tarnel::engine
