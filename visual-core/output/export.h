#pragma once
// The file formats a view is exported in, and the body of the export preview and download
// routes, which carries the capture beside the format.

#include <cstdint>
#include <optional>
#include <string>

#include "visual-core/output/capture_output_request.h"

namespace tarnel::visual {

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

}  // namespace tarnel::visual
