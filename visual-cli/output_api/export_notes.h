#pragma once
// The notes that go with an exported file wherever it is handed out (the export route's
// "x-trnv-note", the command line's summary line, the agent's `export_view` description): first
// always what the file's edges are, then, for D3 JSON only, the property name it cannot keep.

#include <string>
#include <string_view>
#include <vector>

#include "visual-core/output/export.h"

namespace tarnel::server {

inline constexpr std::string_view kExportSelectionNote =
    "the nodes are exactly the ones selected; the edges are every edge this graph holds between "
    "them, which can be MORE than you saw \u2014 a link the view's byte budget refused, or one a "
    "query's rows never mentioned, is still an edge in this file";
inline constexpr std::string_view kD3TypeNote =
    "D3 JSON omits a genuine node property named type because that name is reserved for the "
    "structural node type";

// The notes of a file in `format`, in order.
[[nodiscard]] std::vector<std::string> export_notes(visual::ExportFormat format);

}  // namespace tarnel::server
