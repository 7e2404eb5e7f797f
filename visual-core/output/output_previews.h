#pragma once
// Output previews and their digests. An output is offered in two steps: a preview captures the
// view and tells what the output will hold (scope, counts, stamp, subset revision, format, notes)
// with a `preview_digest`; the download captures again and proceeds only when the fresh digest
// equals the one it was given, so nothing but what was previewed is ever downloaded.
//
// The digest is SHA-256, in lower-case hexadecimal, over one compact JSON array:
//
//   [1, scope name, stamp (the wire form), subset revision (a string), settings, presentation]
//
// where the settings are, for a picture, {"format","width","height","seed","theme","kernel"} and,
// for an export, the format's name; the stamp and the presentation settings are written by the
// wire writers, so preview and download hash the same bytes. It reads none of the captured
// content: the stamp and subset revision name it.
//
// Calling order of an output job: capture; preview meta; for a download the digest check; then
// the picture (output_render.h) or, for an export download, `output_export_preview`.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "visual-core/model/core_error.h"
#include "visual-core/output/export.h"
#include "visual-core/output/output_capture.h"
#include "visual-core/output/output_preview.h"
#include "visual-core/output/output_render.h"

namespace tarnel::visual {

// The largest document an export download or a picture may be.
inline constexpr std::uint64_t kOutputDocumentLimit = 16'777'216;

// An export download: its preview, the document and the file name "{scope}-r{revision}.{ext}".
struct ExportedOutput {
  OutputPreview preview;
  std::string content;
  std::string file_name;
};

// The preview of a picture; refuses a width or height outside 200 to 8000 ("render width and
// height must be between 200 and 8000") and the live simulation ("a server image requires a
// static layout kernel").
[[nodiscard]] std::expected<OutputPreview, std::string> output_render_preview_meta(
    const CapturedOutput& capture, const RenderOutputSettings& settings);

// The preview of an export; refuses D3 JSON of a capture whose relations carry a property named
// source, target or type, and a capture whose encoded size could pass 16 MiB.
[[nodiscard]] std::expected<OutputPreview, std::string> output_export_preview_meta(
    const CapturedOutput& capture, ExportFormat format);

// Passes when `digest` is the preview's digest byte for byte. A text that is not 64 hexadecimal
// characters is a Request error; any other mismatch a Conflict "preview-settings-conflict" with
// both stamps the preview's.
[[nodiscard]] std::expected<void, CoreError> output_check_preview_digest(
    const OutputPreview& preview, std::string_view digest);

// The export download of a capture, within 10 seconds and 16 MiB; "Query cancelled" when the
// captured session's stop flag is set before the document is returned.
[[nodiscard]] std::expected<ExportedOutput, std::string> output_export_preview(
    const CapturedOutput& capture, ExportFormat format);

// "{scope}-r{revision}.{extension}" of a capture.
[[nodiscard]] std::string output_file_name(const CapturedOutput& capture,
                                           std::string_view extension);

// "svg", "png"; "dark", "light".
[[nodiscard]] std::string_view image_format_text(ImageFormat format);
[[nodiscard]] std::string_view render_theme_text(RenderTheme theme);

}  // namespace tarnel::visual
