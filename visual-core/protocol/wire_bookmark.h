#pragma once
// The stored form of a whole `Bookmark` document, one serialization that writes it or counts it
// (see wire_values.h). Members in this order: version; channels {color_field, size_field} and
// calculations, each left out entirely when absent (a version 1 document has neither); source
// ({"kind":"durable","source":{canonical_path,kind,engine_version,fingerprint}} or
// {"kind":"session-only","generation","reason"}); members; relations ({edge_id, source_member,
// target_member, name, attributes_sha256}); predicates; color_by, size_by, caption_by (null when
// absent); presentation; highlighted; selected; focus ({"kind":"fit"} or
// {"kind":"references","references":[...]}, null when unset); layout; derived ({calculation_id,
// column, input_subset_revision, values: [[member, value], ...]}).
//
// A bookmark is bounded to 4 MiB of this JSON; `wire_count_bookmark` measures it against that
// bound and fails with the counter's text ("serialized value exceeds its 4194304 byte limit").

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "engine/base/json/writer.h"
#include "visual-core/model/bookmark.h"

namespace tarnel::visual {

inline constexpr std::uint64_t kBookmarkMaxBytes = 4'194'304;

[[nodiscard]] engine::json::WriteStatus wire_write_bookmark(engine::json::JsonWriter& out,
                                                            const Bookmark& bookmark);

// The document's "source" and "relations" values alone, as the document holds them.
[[nodiscard]] engine::json::WriteStatus wire_write_bookmark_source(engine::json::JsonWriter& out,
                                                                   const BookmarkSource& source);
[[nodiscard]] engine::json::WriteStatus wire_write_bookmark_relations(
    engine::json::JsonWriter& out, std::span<const BookmarkRelation> relations);

// The document's compact size in bytes, or the byte counter's text when it passes 4 MiB.
[[nodiscard]] std::expected<std::uint64_t, std::string> wire_count_bookmark(
    const Bookmark& bookmark);

}  // namespace tarnel::visual
