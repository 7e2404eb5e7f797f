/*
 * Saving runs from a capture of the live view, through checks that need no catalog lock, to one of
 * two store functions that share the same insertion rules. The durable one reads, changes and
 * rewrites the catalog while holding its lock; the session one changes a copy and swaps it in.
 * Once the store has succeeded, the marker is published and the reply built, so a marker failure
 * becomes part of a successful answer.
 */
#include "visual-cli/views_api/save_view_entry.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/base/quoted_name.h"
#include "visual-cli/dispatch/publication.h"
#include "visual-cli/views/bookmark_codec.h"
#include "visual-cli/views/bookmark_source_codec.h"
#include "visual-cli/views/catalog_codec.h"
#include "visual-cli/views/catalog_store.h"
#include "visual-cli/views/session_catalog.h"
#include "visual-cli/views_api/views_api_values.h"
#include "visual-core/bookmark/session_bookmark.h"
#include "visual-core/protocol/wire_record_values.h"

namespace tarnel::server {

namespace {

// The cast drops the fraction, so 1.9 s gives 1. A clock set before the epoch gives a negative
// count, which would turn into a huge unsigned number without the test.
std::uint64_t saved_view_clock_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// Puts `view` into `catalog` under the save's rules, sorted by name; `exists` is the refusal of a
// name already held without `replace`.
ViewStoreResult<void> saved_view_insert(Catalog& catalog, SavedView view, bool replace,
                                        std::string_view exists) {
  auto held = std::find_if(catalog.views.begin(), catalog.views.end(),
                           [&](const SavedView& stored) { return stored.name == view.name; });
  if (held != catalog.views.end()) {
    if (!replace) return std::unexpected(ViewStoreError::message(std::string(exists)));
    // The decoded bookmark is used only as a check and then dropped. If it does not decode, the
    // old entry stays as it was and the decoder's message is returned.
    auto stored = deserialize_bookmark_from_value(held->bookmark);
    if (!stored) return std::unexpected(ViewStoreError::message(std::move(stored).error()));
    *held = std::move(view);
  } else {
    // Only new names are counted against the limit, so a full catalog still accepts a replacement.
    if (catalog.views.size() >= kMaxCatalogViews) {
      return std::unexpected(ViewStoreError::message(std::string(kCatalogFullMessage)));
    }
    catalog.views.push_back(std::move(view));
  }
  // Bytes are compared, not letters, so "Zoo" comes before "alpha". The iterator `held` must not
  // be used past this point, since push_back and the sort can both move elements.
  std::stable_sort(catalog.views.begin(), catalog.views.end(),
                   [](const SavedView& a, const SavedView& b) { return a.name < b.name; });
  return {};
}

ViewStoreResult<void> save_into_durable(const std::optional<std::filesystem::path>& dir,
                                        SavedView view, bool replace) {
  // The lock is taken before the read and kept in a local until the function returns. Reading
  // first would let another save land in between and then be overwritten by this one.
  auto lock = catalog_open_locked(dir);
  if (!lock) return std::unexpected(std::move(lock).error());
  auto catalog = catalog_read(*dir);
  if (!catalog) return std::unexpected(std::move(catalog).error());
  // Built beforehand because the next call moves `view` away, and its name with it.
  const std::string exists = saved_view_exists_message(view.name);
  if (auto inserted = saved_view_insert(*catalog, std::move(view), replace, exists); !inserted) {
    return inserted;
  }
  // Up to here only the in-memory catalog has changed, so a failed insertion, validation or
  // encoding leaves the stored one untouched.
  if (auto valid = catalog_validate(*catalog); !valid) return valid;
  auto bytes = catalog_encode(*catalog);
  if (!bytes) return std::unexpected(std::move(bytes).error());
  return catalog_write(*dir, *bytes);
}

ViewStoreResult<void> save_into_session(SessionCatalog& session_views, SavedView view,
                                        bool replace) {
  auto guard = session_catalog_lock(session_views);
  if (!guard) return std::unexpected(std::move(guard).error());
  // The change is made on a copy, which must still encode within the cap before it is kept.
  Catalog candidate = **guard;
  if (auto inserted = saved_view_insert(candidate, std::move(view), replace, kSessionViewExists);
      !inserted) {
    return inserted;
  }
  // The encoded bytes are thrown away; only success or failure counts. On failure the candidate is
  // dropped and the held catalog has not been altered.
  if (auto bytes = catalog_encode(candidate); !bytes) return std::unexpected(bytes.error());
  **guard = std::move(candidate);
  return {};
}

}  // namespace

std::string saved_view_exists_message(std::string_view name) {
  return fmt::format("saved view {} already exists; explicit replacement is required",
                     engine::quoted_name(name));
}

ViewsResult save_view_entry(const AppState& state, const SaveViewRequest& request) {
  // The capture comes first, so its failure is reported ahead of a bad name. What is stored is
  // this capture, whatever happens to the live view afterwards.
  auto captured =
      visual::session_save_bookmark(*state.session, request.save_view(), request.options.expected);
  if (!captured) return std::unexpected(api_error_from_core(std::move(captured).error()));
  const visual::SavedBookmark& capture = *captured;
  const visual::SavedViewStorage storage = capture.source.is_durable()
                                               ? visual::SavedViewStorage::Durable
                                               : visual::SavedViewStorage::Session;

  if (auto named = check_view_name(request.name); !named) {
    return std::unexpected(store_io_error_message(named.error()));
  }
  SavedView view{request.name, saved_view_clock_seconds(),
                 serialize_bookmark_to_value(capture.bookmark)};
  // The encoding serves only to enforce the size cap, and is done before any catalog is locked or
  // read.
  if (auto encoded = encode_saved_view_capped(view); !encoded) {
    return std::unexpected(store_io_error_message(ViewStoreError::message(encoded.error())));
  }
  // Kept aside because `view` is moved into the store next, while the reply must show the same
  // time that was stored.
  const std::uint64_t saved_at = view.saved_at;
  // Only the chosen branch runs, so a save touches one catalog and `view` is moved once.
  auto stored = storage == visual::SavedViewStorage::Durable
                    ? save_into_durable(*state.views_dir, std::move(view), request.replace)
                    : save_into_session(*state.session_views, std::move(view), request.replace);
  if (!stored) return std::unexpected(store_io_error_message(stored.error()));

  json::Object reply;
  reply.insert("captured_stamp", visual::serialize_revision_stamp_to_value(capture.stamp));
  reply.insert("content_revision", json::Value(capture.content_revision));
  reply.insert("durability", serialize_bookmark_source_to_value(capture.source));
  reply.insert("request_id", request_id_value(request.options.request_id));
  reply.insert("saved", saved_view_entry_value(request.name, saved_at, storage));
  // The store function has returned by now, so its catalog lock is no longer held while
  // publishing.
  const DispatchResult marker = publish_saved_view(
      state, visual::SavedViewRequest{request.name, storage}, capture, request.options.request_id);
  // "dirty" is true exactly when the marker was not applied; the view itself is stored either way.
  reply.insert("dirty", json::Value(!marker.has_value()));
  insert_marker_outcome(reply, marker);
  return json::Value(std::move(reply));
}

}  // namespace tarnel::server
