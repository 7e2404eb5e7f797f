#pragma once
// The preview documents of the render and export output jobs, as value trees (keys sorted), and
// the size limits the jobs hold them to:
//
//   OutputPreview         {"edges","format","nodes","notes","preview_digest","scope","stamp",
//                          "subset_revision"}
//   export preview        the OutputPreview, plus "identity" when the request asked for it:
//                         {"edge_ids":[u32],"nodes":[NodeHandle],"semantics": the fixed sentence}
//   RenderPreview         {"preview": OutputPreview, "rendered": RenderedImageSummary}
//   RenderedImageSummary  {"banners","folded","format","height","layout_kernel","layout_ms"
//                          (unrounded, null when not finite),"links","names_shown","nodes",
//                          "truncated","types_shown","types_total","width"}; the three counts
//                          the renderer may not report are left out then, never null
//   render preview body   the RenderPreview plus "image_base64"
//
// Limits: the render document within 65,536 bytes and its picture at most 16,777,216 bytes; the
// export preview text within 2,097,152 bytes; the render preview body's document plus the Base64
// of its picture within 25,165,792 bytes, the whole body within 25,165,824. Every failure is a
// text the job reports as its error; no partial document leaves.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/value_tree.h"
#include "visual-core/model/layout_kernel.h"
#include "visual-core/model/view_reference.h"
#include "visual-core/output/output_preview.h"

namespace tarnel::server {

namespace json = engine::json;

inline constexpr std::uint64_t kRenderDocumentCeiling = 65'536;
inline constexpr std::uint64_t kExportPreviewCeiling = 2'097'152;
inline constexpr std::uint64_t kRenderPreviewBodyCeiling = 25'165'824;
inline constexpr std::uint64_t kRenderPreviewImageBudget = 25'165'792;
inline constexpr std::uint64_t kRenderedPictureBytes = 16'777'216;

inline constexpr std::string_view kRenderedPictureTooLarge = "rendered output exceeds 16 MiB";
inline constexpr std::string_view kImagePreviewTooLarge = "base64 image preview exceeds 24 MiB";
inline constexpr std::string_view kExportIdentitySemantics =
    "nodes array position is the export-local JSON/CSV/GEXF node index and GraphML n<index>; "
    "edge_ids array position is the exported relation order, GraphML e<index>, and numeric GEXF "
    "edge index. Values are generation-scoped source handles/edge IDs, not durable keys.";

// Which exported node and relation each position of the file stands for.
struct ExportIdentity {
  std::vector<std::uint32_t> edge_ids;
  std::vector<visual::NodeHandle> nodes;

  friend bool operator==(const ExportIdentity&, const ExportIdentity&) = default;
};

struct RenderedImageSummary {
  std::string format;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t nodes = 0;
  std::uint32_t links = 0;
  std::uint32_t folded = 0;
  double layout_ms = 0.0;
  visual::LayoutKernel layout_kernel = visual::LayoutKernel::Auto;
  // Left out when the renderer does not report them.
  std::optional<std::uint32_t> types_shown;
  std::optional<std::uint32_t> types_total;
  std::optional<std::uint32_t> names_shown;
  bool truncated = false;
  std::vector<std::string> banners;

  friend bool operator==(const RenderedImageSummary&, const RenderedImageSummary&) = default;
};

struct RenderPreview {
  visual::OutputPreview preview;
  RenderedImageSummary rendered;

  friend bool operator==(const RenderPreview&, const RenderPreview&) = default;
};

[[nodiscard]] json::Value serialize_output_preview_to_value(const visual::OutputPreview& preview);
[[nodiscard]] json::Value serialize_export_identity_to_value(const ExportIdentity& identity);
[[nodiscard]] json::Value serialize_rendered_image_summary_to_value(
    const RenderedImageSummary& summary);
[[nodiscard]] json::Value serialize_render_preview_to_value(const RenderPreview& preview);

// The export preview reply: the preview (with "identity" when given) as compact text within
// 2,097,152 bytes, or "output JSON exceeds its response ceiling".
[[nodiscard]] std::expected<std::string, std::string> export_preview_text(
    const visual::OutputPreview& preview, const std::optional<ExportIdentity>& identity);

// The render job's checks: the document within 65,536 bytes (measured, not kept), then a picture
// of at most 16,777,216 bytes ("rendered output exceeds 16 MiB").
[[nodiscard]] std::expected<void, std::string> render_output_check(const RenderPreview& preview,
                                                                   std::uint64_t picture_bytes);

// The render preview reply's body: the document checked within 65,536 bytes, "base64 image
// preview exceeds 24 MiB" when its length plus the picture's Base64 length passes 25,165,792,
// else the document with "image_base64" as compact text within 25,165,824 bytes.
[[nodiscard]] std::expected<std::string, std::string> render_preview_body(
    const RenderPreview& preview, std::span<const std::uint8_t> picture);

}  // namespace tarnel::server
