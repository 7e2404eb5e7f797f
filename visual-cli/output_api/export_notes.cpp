/*
 * Copies the constant notes into owned strings: two for Json, one for any other format.
 */
#include "visual-cli/output_api/export_notes.h"

namespace tarnel::server {

std::vector<std::string> export_notes(visual::ExportFormat format) {
  std::vector<std::string> notes{std::string(kExportSelectionNote)};
  if (format == visual::ExportFormat::Json) notes.emplace_back(kD3TypeNote);
  return notes;
}

}  // namespace tarnel::server
