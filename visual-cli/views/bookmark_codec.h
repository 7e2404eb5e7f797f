#pragma once
// The bookmark document: one captured view, kept undecoded under a saved view's "bookmark" key and
// decoded from that value tree whenever the saved-view store saves or restores a view.
//
//   #   key             form                             absent           null
//   0   "version"       u32                              refused          refused
//   1   "channels"      BookmarkChannels                 none             refused
//   2   "calculations"  [CalculationMeta]                none             refused
//   3   "source"        BookmarkSource                   refused          refused
//   4   "members"       [BookmarkMember]                 refused          refused
//   5   "relations"     [BookmarkRelation]               refused          refused
//   6   "predicates"    [SubsetFilter]                   refused          refused
//   7-9 "color_by", "size_by", "caption_by"  string      refused          none
//   10  "presentation"  PresentationSettings             the defaults     refused
//   11  "highlighted", 12 "selected"  [BookmarkReference]  refused        refused
//   13  "focus"         BookmarkFocus                    refused          none
//   14  "layout"        BookmarkLayout                   refused          refused
//   15  "derived"       [BookmarkDerivedField]           refused          refused
//
// The object's keys are examined in ascending byte order; a key not in the table is refused
// ("unknown field `aaa`, expected one of `version`, `channels`, ..., `derived`", in table order),
// the first fault ends the read, and missing keys are reported after the last one, the first in
// table order ("missing field `version`"). The array form holds the values in table order: a short
// one is "invalid length {i}, expected struct Bookmark with 16 elements" ({i} the first missing
// position that cannot fall back: 1, 2 and 10 can), a long one "invalid length 17, expected fewer
// elements in array". Anything else is "invalid type: null, expected struct Bookmark". The parts
// are read by their own codecs (bookmark_source_codec.h, bookmark_members_codec.h,
// bookmark_calculations_codec.h, bookmark_layout_codec.h, and the request readers of the
// presentation settings and subset filters, which skip keys they do not define).
//
// A decode fault reaches the caller as "saved bookmark schema is unsupported or malformed: {}";
// a decoded document then goes through the viewer's rule check (bookmark_validate.h), whose text
// ("unsupported bookmark version") reaches the caller unprefixed.
//
// The written form is the bookmark's one stored serialization (wire_bookmark.h) as a value tree:
// keys in byte order at every level ("calculations" first, "version" last), channels and
// calculations left out when absent, the three names and the focus null when absent, 32-bit
// floats widened and non-finite numbers null.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/record_decoder.h"
#include "engine/base/json/value_tree.h"
#include "visual-core/model/bookmark.h"
#include "visual-core/model/presentation_settings.h"
#include "visual-core/model/subset.h"

namespace tarnel::server {

inline constexpr std::string_view kBookmarkMalformedPrefix =
    "saved bookmark schema is unsupported or malformed: ";

[[nodiscard]] const engine::json::Record<visual::Bookmark>& bookmark_record();

// The checked document, or the one message for the caller.
[[nodiscard]] std::expected<visual::Bookmark, std::string> deserialize_bookmark_from_value(
    const engine::json::Value& value);
// The document's form and types alone: the decode error, unwrapped and unchecked.
[[nodiscard]] engine::json::DecodeResult<visual::Bookmark> decode_bookmark_document(
    const engine::json::Value& value);

[[nodiscard]] engine::json::DecodeResult<visual::PresentationSettings>
deserialize_presentation_settings_from_value(const engine::json::Value& value);
[[nodiscard]] engine::json::DecodeResult<std::vector<visual::SubsetFilter>>
deserialize_bookmark_predicates_from_value(const engine::json::Value& value);

// The value the saved view keeps under "bookmark".
[[nodiscard]] engine::json::Value serialize_bookmark_to_value(const visual::Bookmark& bookmark);

}  // namespace tarnel::server
