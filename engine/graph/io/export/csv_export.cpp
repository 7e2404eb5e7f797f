// CSV node and edge tables: node indices, type names and titles only.

#include "engine/graph/io/export/document_buffer.h"
#include "engine/graph/io/export/export_text.h"
#include "engine/graph/io/export/export_walk.h"
#include "engine/graph/io/export/graph_export.h"

namespace tarnel::engine {

namespace {

constexpr std::size_t kCsvReserve = 4096;

}  // namespace

// Both tables come from one walk, and any error it reports abandons the partly built text and is
// returned alone.
std::expected<CsvTables, std::string> export_graph_csv(const DirGraph& graph,
                                                       const CurrentSelection* selection) {
  ExportWalk walk(graph, selection);
  const std::size_t listed = walk.node_list().size();
  CsvTables tables;
  DocumentBuffer nodes_buffer(tables.nodes, kCsvReserve);
  tables.nodes = "id,type,title\n";
  // The pass starts once the header is in place, which keeps those bytes out of the per-item rate.
  nodes_buffer.begin_pass(listed);
  std::string scratch;
  std::size_t done = 0;
  for (std::uint32_t index : walk.node_list()) {
    auto node = walk.node(index);
    if (!node) return std::unexpected(std::move(node.error()));
    // An index that resolves to no node counts too, because begin_pass was given the full list
    // length.
    nodes_buffer.after_item(++done);
    if (!node->has_value()) continue;
    const ExportNode& n = **node;
    append_decimal(tables.nodes, index);
    tables.nodes += ',';
    append_csv_field(tables.nodes, n.type_name);
    tables.nodes += ',';
    // A Null title leaves the field empty, and the title a,"b" is written as "a,""b""". The view
    // may point into scratch, so it must be used before the next row overwrites it.
    append_csv_field(tables.nodes, export_plain_text(n.title(), scratch));
    tables.nodes += '\n';
  }

  DocumentBuffer edges_buffer(tables.edges, kCsvReserve);
  tables.edges = "source,target,type\n";
  // Items here are listed source nodes, not edges, matching the count passed to the second
  // callback.
  edges_buffer.begin_pass(listed);
  auto edges = walk.for_each_edge(
      [&](const ExportEdge& e) -> std::expected<void, std::string> {
        append_decimal(tables.edges, e.source);
        tables.edges += ',';
        append_decimal(tables.edges, e.target);
        tables.edges += ',';
        append_csv_field(tables.edges, e.type_name);
        tables.edges += '\n';
        return {};
      },
      [&](std::size_t sources) { edges_buffer.after_item(sources); });
  if (!edges) return std::unexpected(std::move(edges.error()));
  return tables;
}

}  // namespace tarnel::engine
