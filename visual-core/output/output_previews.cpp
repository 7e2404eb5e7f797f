#include "visual-core/output/output_previews.h"

#include <utility>
#include <vector>

#include "engine/base/json/writer.h"
#include "engine/base/result.h"
#include "engine/base/sha256.h"
#include "visual-core/model/layout_kernel.h"
#include "visual-core/output/capture_budget.h"
#include "visual-core/protocol/wire_layout_records.h"
#include "visual-core/protocol/wire_references.h"

namespace tarnel::visual {

namespace {

constexpr std::string_view kProjectionNote =
    "this format carries structural columns and labels but omits arbitrary source properties";

// The digest of one output: `write_settings` writes the fifth element of the array.
template <class F>
std::string preview_digest_of(const CapturedOutput& capture, F&& write_settings) {
  namespace json = engine::json;
  const std::string input = json::write_compact([&](json::JsonWriter& w) -> json::WriteStatus {
    TARNEL_TRY_VOID(w.begin_array());
    TARNEL_TRY_VOID(w.u64(1));
    TARNEL_TRY_VOID(w.string(output_scope_name(capture.scope)));
    TARNEL_TRY_VOID(wire_write_revision_stamp(w, capture.stamp));
    TARNEL_TRY_VOID(w.string(capture.subset_revision));
    TARNEL_TRY_VOID(write_settings(w));
    TARNEL_TRY_VOID(wire_write_presentation_settings(w, capture.presentation));
    return w.end_array();
  });
  return engine::sha256_hex(engine::sha256_digest(input));
}

OutputPreview preview_of(const CapturedOutput& capture, std::string format, std::string digest) {
  OutputPreview preview;
  preview.stamp = capture.stamp;
  preview.subset_revision = capture.subset_revision;
  preview.scope = capture.scope;
  preview.nodes = static_cast<std::uint32_t>(capture.graph_nodes.size());
  preview.edges = static_cast<std::uint32_t>(capture.edge_ids.size());
  preview.format = std::move(format);
  preview.preview_digest = std::move(digest);
  preview.notes.emplace_back(output_scope_semantics(capture.scope));
  return preview;
}

bool preview_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string_view image_format_text(ImageFormat format) {
  return format == ImageFormat::Svg ? "svg" : "png";
}

std::string_view render_theme_text(RenderTheme theme) {
  return theme == RenderTheme::Dark ? "dark" : "light";
}

std::string output_file_name(const CapturedOutput& capture, std::string_view extension) {
  return std::string(output_scope_name(capture.scope)) + "-r" + capture.stamp.revision + "." +
         std::string(extension);
}

std::expected<OutputPreview, std::string> output_render_preview_meta(
    const CapturedOutput& capture, const RenderOutputSettings& settings) {
  const auto side_ok = [](std::uint32_t side) {
    return side >= kRenderMinSide && side <= kRenderMaxSide;
  };
  if (!side_ok(settings.width) || !side_ok(settings.height)) {
    return std::unexpected(std::string("render width and height must be between 200 and 8000"));
  }
  if (settings.kernel == LayoutKernel::Simulation) {
    return std::unexpected(std::string("a server image requires a static layout kernel"));
  }
  const std::string_view format = image_format_text(settings.format);
  std::string digest =
      preview_digest_of(capture, [&](engine::json::JsonWriter& w) -> engine::json::WriteStatus {
        TARNEL_TRY_VOID(w.begin_object());
        TARNEL_TRY_VOID(w.field_string("format", format));
        TARNEL_TRY_VOID(w.field_u32("width", settings.width));
        TARNEL_TRY_VOID(w.field_u32("height", settings.height));
        TARNEL_TRY_VOID(w.field_u32("seed", settings.seed));
        TARNEL_TRY_VOID(w.field_string("theme", render_theme_text(settings.theme)));
        TARNEL_TRY_VOID(w.field_string("kernel", layout_kernel_name(settings.kernel)));
        return w.end_object();
      });
  OutputPreview preview = preview_of(capture, std::string(format), std::move(digest));
  preview.notes.emplace_back(
      "deterministic server image; geometry is not the browser camera or simulation");
  return preview;
}

std::expected<OutputPreview, std::string> output_export_preview_meta(const CapturedOutput& capture,
                                                                     ExportFormat format) {
  if (format == ExportFormat::Json && capture.relation_property_conflict) {
    return std::unexpected(std::string(
        "D3 JSON cannot preserve a relation property named source, target, or type; choose "
        "GraphML to retain those properties"));
  }
  if (capture.encoded_estimate > kOutputDocumentLimit) {
    return std::unexpected(std::string("export's conservative encoded size exceeds 16 MiB"));
  }
  const std::string_view name = export_format_name(format);
  std::string digest =
      preview_digest_of(capture, [&](engine::json::JsonWriter& w) { return w.string(name); });
  OutputPreview preview = preview_of(capture, std::string(name), std::move(digest));
  switch (format) {
    case ExportFormat::Graphml:
      break;
    case ExportFormat::Gexf:
    case ExportFormat::Csv:
    case ExportFormat::CsvEdges:
      preview.notes.emplace_back(kProjectionNote);
      break;
    case ExportFormat::Json:
      preview.notes.emplace_back(
          "D3 JSON writes source integers as JSON numbers; use a lossless integer parser for "
          "values beyond JavaScript's safe range");
      preview.notes.emplace_back(
          "D3 JSON omits a genuine node property named type because that name is reserved for "
          "the structural node type");
      break;
  }
  return preview;
}

std::expected<void, CoreError> output_check_preview_digest(const OutputPreview& preview,
                                                           std::string_view digest) {
  bool well_formed = digest.size() == 64;
  for (const char c : digest) well_formed = well_formed && preview_hex_digit(c);
  if (!well_formed) {
    return std::unexpected(
        CoreError::request("preview_digest must contain 64 hexadecimal characters"));
  }
  if (digest == preview.preview_digest) return {};
  return std::unexpected(CoreError::conflict(
      RevisionConflict{std::string(kPreviewSettingsConflictCode), preview.stamp, preview.stamp,
                       std::string(kPreviewSettingsConflictMessage)}));
}

std::expected<ExportedOutput, std::string> output_export_preview(const CapturedOutput& capture,
                                                                 ExportFormat format) {
  TARNEL_TRY(OutputPreview preview, output_export_preview_meta(capture, format));
  const CaptureStop stop = capture_stop_from_now(capture.stop);
  TARNEL_TRY_VOID(capture_deadline_check(stop));
  TARNEL_TRY(ViewExport exported,
             export_loaded_view(*capture.graph, capture.graph_nodes, format, "captured-view"));
  TARNEL_TRY_VOID(capture_deadline_check(stop));
  if (exported.content.size() > kOutputDocumentLimit) {
    return std::unexpected(std::string("formatted export exceeds 16 MiB"));
  }
  ExportedOutput output;
  output.preview = std::move(preview);
  output.content = std::move(exported.content);
  output.file_name = output_file_name(capture, export_format_extension(format));
  return output;
}

}  // namespace tarnel::visual
