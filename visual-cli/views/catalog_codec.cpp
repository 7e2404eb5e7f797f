/*
 * Turns the catalog and its saved views into JSON text and back, with one record table per type
 * that serves both directions. The generic decode and encode calls pick a table by type, so the
 * views inside a catalog go through the SavedView table. The limited writers append to a buffer
 * supplied by the caller, and that buffer sets the size cap.
 */
#include "visual-cli/views/catalog_codec.h"

#include "engine/base/json/decode.h"
#include "engine/base/json/encode.h"
#include "engine/base/json/writer.h"

namespace tarnel::server {

namespace json = engine::json;

const json::Record<SavedView>& json_record(json::Tag<SavedView>) {
  static const auto record = json::Record<SavedView>("SavedView")
                                 .required("name", &SavedView::name)
                                 .required("saved_at", &SavedView::saved_at)
                                 .required("bookmark", &SavedView::bookmark)
                                 .deny_unknown_fields();
  return record;
}

const json::Record<Catalog>& json_record(json::Tag<Catalog>) {
  static const auto record =
      json::Record<Catalog>("Catalog")
          .custom(
              "format_version", json::Presence::Required, &Catalog::format_version,
              [](json::Source& s) { return json::decode<std::uint32_t>(s); },
              // Whatever was read, this version writes its own format.
              [](json::JsonWriter& w, const std::uint32_t&) {
                // The number held in memory is ignored here, so the version check has to come
                // earlier: catalog_validate refuses a catalog of another version before
                // catalog_delete encodes it, and no foreign format gets relabelled as 1.
                return w.u64(kCatalogFormatVersion);
              })
          .required("views", &Catalog::views)
          .deny_unknown_fields();
  return record;
}

json::DecodeResult<Catalog> deserialize_catalog_from_json(std::string_view text) {
  return json::decode_text<Catalog>(text);
}

json::DecodeResult<std::vector<SavedView>> deserialize_saved_view_from_json(std::string_view text) {
  return json::decode_text<std::vector<SavedView>>(text);
}

json::WriteStatus write_saved_view_json_limited(const SavedView& view,
                                                json::SizeLimitedBuffer& buffer) {
  json::JsonWriter writer(buffer);
  return json::encode(writer, view);
}

std::expected<std::string, std::string> encode_saved_view_capped(const SavedView& view) {
  json::SizeLimitedBuffer buffer(kSavedViewMaxBytes);
  // The writer's own status is replaced by the fixed message, and the partial text goes away with
  // the local buffer.
  if (!write_saved_view_json_limited(view, buffer)) {
    return std::unexpected(std::string(kSavedViewTooLargeMessage));
  }
  return std::move(buffer).take();
}

json::WriteStatus write_catalog_json_limited(const Catalog& catalog,
                                             json::SizeLimitedBuffer& buffer) {
  json::JsonWriter writer(buffer);
  return json::encode(writer, catalog);
}

}  // namespace tarnel::server
