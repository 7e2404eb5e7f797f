/*
 * Writes the preview records through a JsonWriter into value trees and turns those trees into
 * size-checked text. The field writers emit one object each and the public serializers run them
 * through wire_tree, so the jobs and the body builders share one layout. A RenderPreview nests two
 * such trees, while an export preview is one tree that may gain an "identity" member. The text
 * functions hold the compact JSON to a ceiling and return either the whole text or an error.
 */
#include "visual-cli/output_api/output_documents.h"

#include <utility>

#include "engine/base/json/ceiling_buffer.h"
#include "engine/base/json/writer.h"
#include "visual-cli/mcp_output/base64.h"
#include "visual-cli/request/request_enums.h"
#include "visual-core/protocol/wire_members.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_tree.h"

namespace tarnel::server {

namespace {

// The call order here does not set the key order of the result: "stamp" is written first, yet
// follows "scope" in the sorted tree.
json::WriteStatus output_preview_fields(json::JsonWriter& out,
                                        const visual::OutputPreview& preview) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(visual::wire_write_field_revision_stamp(out, "stamp", preview.stamp));
  TARNEL_TRY_VOID(out.field_string("subset_revision", preview.subset_revision));
  TARNEL_TRY_VOID(out.field_string("scope", output_scope_names().name(preview.scope)));
  TARNEL_TRY_VOID(out.field_u32("nodes", preview.nodes));
  TARNEL_TRY_VOID(out.field_u32("edges", preview.edges));
  TARNEL_TRY_VOID(out.field_string("format", preview.format));
  TARNEL_TRY_VOID(out.field_string("preview_digest", preview.preview_digest));
  TARNEL_TRY_VOID(out.field_strings("notes", preview.notes));
  return out.end_object();
}

// Both arrays keep the order they are given, because a position is the index in the file: edge_ids
// {7, 3} says that exported relation 0 is source edge 7.
json::WriteStatus export_identity_fields(json::JsonWriter& out, const ExportIdentity& identity) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_u32s("edge_ids", identity.edge_ids));
  TARNEL_TRY_VOID(visual::write_node_handles_field_json(out, "nodes", identity.nodes));
  TARNEL_TRY_VOID(out.field_string("semantics", kExportIdentitySemantics));
  return out.end_object();
}

json::WriteStatus output_optional_count(json::JsonWriter& out, std::string_view key,
                                        std::optional<std::uint32_t> count) {
  // An empty count writes no key and still reports success, so the fields after it are written. A
  // count of 0 is present and is written as 0.
  if (!count) return {};
  return out.field_u32(key, *count);
}

json::WriteStatus rendered_summary_fields(json::JsonWriter& out,
                                          const RenderedImageSummary& summary) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_string("format", summary.format));
  TARNEL_TRY_VOID(out.field_u32("width", summary.width));
  TARNEL_TRY_VOID(out.field_u32("height", summary.height));
  TARNEL_TRY_VOID(out.field_u32("nodes", summary.nodes));
  TARNEL_TRY_VOID(out.field_u32("links", summary.links));
  TARNEL_TRY_VOID(out.field_u32("folded", summary.folded));
  TARNEL_TRY_VOID(out.field_f64("layout_ms", summary.layout_ms));
  TARNEL_TRY_VOID(
      visual::wire_write_field_layout_kernel(out, "layout_kernel", summary.layout_kernel));
  TARNEL_TRY_VOID(output_optional_count(out, "types_shown", summary.types_shown));
  TARNEL_TRY_VOID(output_optional_count(out, "types_total", summary.types_total));
  TARNEL_TRY_VOID(output_optional_count(out, "names_shown", summary.names_shown));
  TARNEL_TRY_VOID(out.field_bool("truncated", summary.truncated));
  TARNEL_TRY_VOID(out.field_strings("banners", summary.banners));
  return out.end_object();
}

}  // namespace

json::Value serialize_output_preview_to_value(const visual::OutputPreview& preview) {
  return visual::wire_tree([&](json::JsonWriter& w) { return output_preview_fields(w, preview); });
}

json::Value serialize_export_identity_to_value(const ExportIdentity& identity) {
  return visual::wire_tree(
      [&](json::JsonWriter& w) { return export_identity_fields(w, identity); });
}

json::Value serialize_rendered_image_summary_to_value(const RenderedImageSummary& summary) {
  return visual::wire_tree(
      [&](json::JsonWriter& w) { return rendered_summary_fields(w, summary); });
}

json::Value serialize_render_preview_to_value(const RenderPreview& preview) {
  json::Object document;
  document.insert("preview", serialize_output_preview_to_value(preview.preview));
  document.insert("rendered", serialize_rendered_image_summary_to_value(preview.rendered));
  return json::Value(std::move(document));
}

std::expected<std::string, std::string> export_preview_text(
    const visual::OutputPreview& preview, const std::optional<ExportIdentity>& identity) {
  json::Value document = serialize_output_preview_to_value(preview);
  // as_object needs an object, so the kind is checked before the insert. The identity joins before
  // the text is measured, so its arrays count towards the ceiling.
  if (identity && document.is_object()) {
    document.as_object().insert("identity", serialize_export_identity_to_value(*identity));
  }
  return json::json_text_within_ceiling(document, kExportPreviewCeiling);
}

std::expected<void, std::string> render_output_check(const RenderPreview& preview,
                                                     std::uint64_t picture_bytes) {
  auto measured = json::json_text_within_ceiling(serialize_render_preview_to_value(preview),
                                                 kRenderDocumentCeiling);
  if (!measured) return std::unexpected(std::move(measured).error());
  // A picture of exactly 16,777,216 bytes passes. A document over its ceiling is reported first,
  // even when the picture is too large as well.
  if (picture_bytes > kRenderedPictureBytes) {
    return std::unexpected(std::string(kRenderedPictureTooLarge));
  }
  return {};
}

std::expected<std::string, std::string> render_preview_body(const RenderPreview& preview,
                                                            std::span<const std::uint8_t> picture) {
  json::Value document = serialize_render_preview_to_value(preview);
  auto measured = json::json_text_within_ceiling(document, kRenderDocumentCeiling);
  if (!measured) return std::unexpected(std::move(measured).error());
  // The length is computed before encoding, so an oversized picture costs no Base64 string. The
  // budget lies 32 bytes under the body ceiling, and the new member needs 18 bytes besides the
  // Base64 itself: a comma, the quoted 12-character key, a colon and two quotes. A picture of
  // 16,777,216 bytes encodes to 22,369,624, which fits beside a document of 65,536.
  if (measured->size() + base64_encoded_length(picture.size()) > kRenderPreviewImageBudget) {
    return std::unexpected(std::string(kImagePreviewTooLarge));
  }
  document.as_object().insert("image_base64", json::Value(base64_encode(picture)));
  return json::json_text_within_ceiling(document, kRenderPreviewBodyCeiling);
}

}  // namespace tarnel::server
