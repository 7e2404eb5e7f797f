// CSV node and edge tables: node indices, type names and titles only.

#include <fmt/format.h>

#include "engine/datatypes/value_text.h"
#include "engine/graph/io/export/export_text.h"
#include "engine/graph/io/export/export_walk.h"
#include "engine/graph/io/export/graph_export.h"

namespace tarnel::engine {

std::expected<CsvTables, std::string> export_graph_csv(const DirGraph& graph,
                                                       const CurrentSelection* selection) {
  ExportWalk walk(graph, selection);
  CsvTables tables;
  tables.nodes = "id,type,title\n";
  for (std::uint32_t index : walk.node_list()) {
    auto node = walk.node(index);
    if (!node) return std::unexpected(std::move(node.error()));
    if (!node->has_value()) continue;
    const ExportNode& n = **node;
    fmt::format_to(std::back_inserter(tables.nodes), "{},{},{}\n", index,
                   csv_quote_field(n.type_name), csv_quote_field(value_to_export_text(n.title)));
  }

  tables.edges = "source,target,type\n";
  auto edges = walk.for_each_edge([&](const ExportEdge& e) -> std::expected<void, std::string> {
    fmt::format_to(std::back_inserter(tables.edges), "{},{},{}\n", e.source, e.target,
                   csv_quote_field(e.type_name));
    return {};
  });
  if (!edges) return std::unexpected(std::move(edges.error()));
  return tables;
}

}  // namespace tarnel::engine
