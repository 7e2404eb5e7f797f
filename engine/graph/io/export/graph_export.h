#pragma once
// The graph exporters: the nodes of a graph, or of the last level of a selection, and the edges
// among them, as one complete document each (export_walk.h says which nodes and edges, in which
// order; export_text.h how values are written).
//
//   - `export_graph_json`: D3-style {"nodes": [...], "links": [...]}, links by node position.
//   - `export_graph_graphml`: GraphML 1.0 with eight string keys; ids "n{index}" and "e{count}".
//   - `export_graph_gexf`: GEXF 1.2 (draft) with type and title attributes on nodes and the
//     connection type on edges.
//   - `export_graph_csv`: a node table "id,type,title" and an edge table "source,target,type".
//
// The XML exporters refuse a text holding a character XML cannot carry: the document is dropped
// and "XML export cannot represent character U+{hex}" returned. A type key without a name in the
// interner ends any export with the interner's "InternedKey {} not found in StringInterner ({}
// entries)". Nothing else fails. Exporters only read the graph; keeping it unchanged meanwhile is
// the caller's business.
//
// The JSON document is always UTF-8: a text holding bytes that are not (possible when a graph was
// loaded with the UTF-8 check skipped) has each ill-formed sequence written as U+FFFD, and
// `export_graph_json_counted` says how many were. The XML exporters refuse such bytes instead.

#include <cstdint>
#include <expected>
#include <string>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/export/current_selection.h"

namespace tarnel::engine {

// The two texts of a CSV export.
struct CsvTables {
  std::string nodes;
  std::string edges;
};

// A JSON export with the number of ill-formed UTF-8 sequences it wrote as U+FFFD.
struct JsonExport {
  std::string text;
  std::uint64_t replaced_invalid_utf8 = 0;
};

[[nodiscard]] std::expected<JsonExport, std::string> export_graph_json_counted(
    const DirGraph& graph, const CurrentSelection* selection = nullptr);
[[nodiscard]] std::expected<std::string, std::string> export_graph_json(
    const DirGraph& graph, const CurrentSelection* selection = nullptr);
[[nodiscard]] std::expected<std::string, std::string> export_graph_graphml(
    const DirGraph& graph, const CurrentSelection* selection = nullptr);
[[nodiscard]] std::expected<std::string, std::string> export_graph_gexf(
    const DirGraph& graph, const CurrentSelection* selection = nullptr);
[[nodiscard]] std::expected<CsvTables, std::string> export_graph_csv(
    const DirGraph& graph, const CurrentSelection* selection = nullptr);

}  // namespace tarnel::engine
