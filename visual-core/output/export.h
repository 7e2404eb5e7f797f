#pragma once
// The file formats a view is exported in, the body of the export preview and download routes
// (which carries the capture beside the format), and the export of a list of instance nodes.
//
// `export_loaded_view` hands a list of node indices of a graph to the engine's exporters, which
// write the listed nodes and the relations between them as one document. Three callers pass their
// lists: the live view (every live loaded slot, in slot order, `session_export_view`), a captured
// view (its captured graph's nodes in capture order) and the command line (every typed node, or a
// query's nodes). The file is named "{stem}-view.{extension}" after the name text's file stem,
// cleaned of characters file systems refuse.
//
// D3 JSON writes a relation's source, target and type as structural members, so a listed relation
// with a property of one of those names would be overwritten: "json" refuses such a list.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "visual-core/model/core_error.h"
#include "visual-core/output/capture_output_request.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::visual {

class Session;

// Names on the wire, in this order: "graphml", "gexf", "csv" (the nodes), "csv-edges" (the
// relations), "json" (nodes and links for D3).
enum class ExportFormat : std::uint8_t { Graphml, Gexf, Csv, CsvEdges, Json };

struct ExportOutputRequest {
  CaptureOutputRequest capture;
  // The digest a preview returned; a download must send it back.
  std::optional<std::string> preview_digest;
  // Adds the export-local id to source handle mapping to the preview.
  bool include_identity = false;
  ExportFormat format = ExportFormat::Graphml;

  friend bool operator==(const ExportOutputRequest&, const ExportOutputRequest&) = default;
};

// An exported document.
struct ViewExport {
  std::string content;
  std::string file_name;
  // The number of listed nodes.
  std::uint32_t nodes = 0;
  ExportFormat format = ExportFormat::Graphml;
};

inline constexpr std::string_view kD3RelationGuardMessage =
    "D3 JSON cannot preserve a relation property named source, target, or type without "
    "overwriting topology; choose GraphML";

// The format's name; its file extension ("csv" for both CSV tables).
[[nodiscard]] std::string_view export_format_name(ExportFormat format);
[[nodiscard]] std::string_view export_format_extension(ExportFormat format);

// The format named exactly `name`, else "'{name}' is not an export format. Try one of: graphml,
// gexf, csv, csv-edges, json".
[[nodiscard]] std::expected<ExportFormat, std::string> export_format_parse(std::string_view name);

// The listed nodes (any order; the exporters keep it) in `format`, the file named after `name`.
// Fails with "there is nothing to export: ..." for an empty list, the D3 refusal, or an
// exporter's error.
[[nodiscard]] std::expected<ViewExport, std::string> export_loaded_view(
    const engine::DirGraph& graph, std::span<const std::uint32_t> nodes, ExportFormat format,
    std::string_view name);

// Refuses when a relation between two listed nodes has a property named "source", "target" or
// "type".
[[nodiscard]] std::expected<void, std::string> d3_json_relation_guard(
    const engine::DirGraph& graph, std::span<const std::uint32_t> nodes);

// Every node listed under a type of the graph's type index, ascending.
[[nodiscard]] std::vector<std::uint32_t> all_type_index_nodes(const engine::DirGraph& graph);

// "{stem}-view.{extension}": the file stem of `name` read as a path, with characters file
// systems refuse replaced by "-", trimmed of spaces, "-" and "."; "graph" when nothing is left.
[[nodiscard]] std::string export_file_name(std::string_view name, ExportFormat format);

// The live view's export: every live loaded slot's node, in slot order (read under the read
// lock, released before the export), named after the session's graph label.
[[nodiscard]] std::expected<ViewExport, CoreError> session_export_view(const Session& session,
                                                                       ExportFormat format);

}  // namespace tarnel::visual
