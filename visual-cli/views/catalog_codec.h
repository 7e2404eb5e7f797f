#pragma once
// The JSON forms of the saved-view catalog ("catalog.json") and of one saved view.
//
//   Catalog     {"format_version": u32, "views": [SavedView]}
//   SavedView   {"name": string, "saved_at": u64, "bookmark": any JSON value}
//
// Reading is strict: every key is required ("missing field `views`"), a key the record does not
// declare is refused ("unknown field `x`, expected `format_version` or `views`", "unknown field
// `x`, expected one of `name`, `saved_at`, `bookmark`"), a key twice is "duplicate field `k`".
// Either record may be an array of its values in declaration order; a shorter one is "invalid
// length 2, expected struct SavedView with 3 elements", a longer one is refused by the reader. Any
// other value where a record stands is "invalid type: {found}, expected struct Catalog" ("struct
// SavedView"). The bookmark is kept as the value tree read (null included), its object keys
// sorted; its own form is the bookmark reader's business. Any format_version is read: the store
// decides which it accepts.
//
// Writing is compact, keys in declaration order (only the bookmark's keys are sorted), and capped:
// a document is produced exactly when its whole text fits the buffer's limit, else the buffer's
// "serialized size exceeds limit" is returned and the caller drops what was written. The catalog is
// always written with format_version 1.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/record_decoder.h"
#include "engine/base/json/size_limited_buffer.h"
#include "visual-cli/views/catalog.h"

namespace tarnel::server {

// The largest encoded saved view.
inline constexpr std::uint64_t kSavedViewMaxBytes = 4'194'304;
inline constexpr std::string_view kSavedViewTooLargeMessage = "saved view exceeds 4 MiB";

const engine::json::Record<SavedView>& json_record(engine::json::Tag<SavedView>);
const engine::json::Record<Catalog>& json_record(engine::json::Tag<Catalog>);

// The whole text of a catalog file, then nothing but whitespace.
[[nodiscard]] engine::json::DecodeResult<Catalog> deserialize_catalog_from_json(
    std::string_view text);
// The whole text of a list of saved views (the catalog's "views").
[[nodiscard]] engine::json::DecodeResult<std::vector<SavedView>> deserialize_saved_view_from_json(
    std::string_view text);

[[nodiscard]] engine::json::WriteStatus write_saved_view_json_limited(
    const SavedView& view, engine::json::SizeLimitedBuffer& buffer);
// The view's compact text within 4 MiB, or "saved view exceeds 4 MiB".
[[nodiscard]] std::expected<std::string, std::string> encode_saved_view_capped(
    const SavedView& view);
[[nodiscard]] engine::json::WriteStatus write_catalog_json_limited(
    const Catalog& catalog, engine::json::SizeLimitedBuffer& buffer);

}  // namespace tarnel::server
