/*
 * Builds the small JSON values that the saved-view and history answers share, and maps catalog
 * store failures to API errors. The builders keep no state; `insert_marker_outcome` alone writes
 * into an object its caller owns.
 */
#include "visual-cli/views_api/views_api_values.h"

#include <string>
#include <utility>

#include "visual-cli/views/catalog_codec.h"
#include "visual-cli/views/catalog_store.h"
#include "visual-core/model/core_error.h"
#include "visual-core/protocol/error_body.h"
#include "visual-core/protocol/wire_record_values.h"

namespace tarnel::server {

namespace {

json::Value catalog_limit_value() {
  json::Object limit;
  limit.insert("max_bytes", json::Value::u64(kCatalogMaxBytes));
  limit.insert("max_views", json::Value::u64(kMaxCatalogViews));
  return json::Value(std::move(limit));
}

}  // namespace

json::Value saved_view_entry_value(std::string_view name, std::uint64_t saved_at,
                                   visual::SavedViewStorage storage) {
  json::Object entry;
  entry.insert("name", json::Value(std::string(name)));
  entry.insert("saved_at", json::Value::u64(saved_at));
  entry.insert("storage", json::Value(std::string(visual::saved_view_storage_name(storage))));
  return json::Value(std::move(entry));
}

json::Value views_error_value(const ApiError& error) {
  if (const visual::CoreError* core = error.as_core()) {
    // Both tests must succeed for the conflict body: another core error falls through to the plain
    // text below, as does an error that is not a core one.
    if (const visual::RevisionConflict* conflict = core->as_conflict()) {
      return visual::serialize_revision_conflict_to_value(*conflict);
    }
  }
  json::Object body;
  body.insert("error", json::Value(api_error_display(error)));
  return json::Value(std::move(body));
}

json::Value views_limits_value() {
  json::Object limits;
  // Durable and session catalogs report the same two limits, taken from the same constants.
  limits.insert("durable", catalog_limit_value());
  limits.insert("max_view_bytes", json::Value::u64(kSavedViewMaxBytes));
  limits.insert("session", catalog_limit_value());
  return json::Value(std::move(limits));
}

void insert_marker_outcome(json::Object& reply,
                           const std::expected<DispatchOutcome, ApiError>& marker) {
  reply.insert("marker_applied", json::Value(marker.has_value()));
  // A publication that succeeded without a stamp still writes "stamp" as null, so failure shows in
  // "marker_error" and a false "marker_applied", not in a null stamp.
  if (marker) {
    reply.insert("stamp", visual::serialize_optional_revision_stamp_to_value(marker->stamp));
  } else {
    reply.insert("marker_error", views_error_value(marker.error()));
  }
}

json::Value request_id_value(const std::optional<std::string>& request_id) {
  return request_id ? json::Value(*request_id) : json::Value(nullptr);
}

ApiError store_io_error_message(const ViewStoreError& error) {
  // Any kind other than `Io` is answered as a request error.
  if (error.kind == ViewStoreError::Kind::Io) return ApiError::internal(error.text);
  return ApiError::core(visual::CoreError::request(error.text));
}

}  // namespace tarnel::server
