#pragma once
// A stored bookmark's "source": the graph it was captured from, read from and written to the value
// tree the saved-view store keeps each bookmark as.
//
//   BookmarkSource      tagged by "kind": "durable" {source: SourceFingerprint}
//                                       | "session-only" {generation: string, reason: string}
//   SourceFingerprint   {canonical_path: string, kind: "file-sha256" | "published-generation",
//                        engine_version: string, fingerprint: string}
//
// The source is an object with "kind" anywhere among its keys, or an array [kind, fields...]; the
// kind must be a string naming a variant ("unknown variant `x`, expected `durable` or
// `session-only`"), none is "missing field `kind`", and anything else, null included, is "invalid
// type: null, expected internally tagged enum BookmarkSource". The variant's fields, and the
// fingerprint inside them, are read from the buffered rest of the tree: keys in ascending byte
// order, undeclared ones refused, the first missing one reported in declaration order after all
// present ones ("missing field `generation`"); arrays too short name the record ("invalid length
// 1, expected struct variant BookmarkSource::SessionOnly with 2 elements", "... struct
// SourceFingerprint with 4 elements"), too long "invalid length 5, expected 4 elements in
// sequence". The fingerprint kind is a name, or a one-key object whose value is null or {}. The
// contents of the strings are not checked here: the session's source identity compares them.
//
// The writer is the bookmark's one stored serialization of the source (wire_bookmark.h) as a value
// tree: a durable source reads {"kind","source":{"canonical_path","engine_version","fingerprint",
// "kind"}}, a session-only one {"generation","kind","reason"}.

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"
#include "engine/base/json/source.h"
#include "engine/base/json/tagged_union.h"
#include "engine/base/json/value_tree.h"
#include "visual-core/model/bookmark.h"
#include "visual-core/model/source_fingerprint.h"

namespace tarnel::server {

[[nodiscard]] const engine::json::TaggedUnion<visual::BookmarkSource>& bookmark_source_union();
[[nodiscard]] const engine::json::Record<visual::SourceFingerprint>& source_fingerprint_record();
// The two fingerprint kinds; a legacy source has no name.
[[nodiscard]] const engine::json::Enum<visual::SourceKind>& fingerprint_kind_enum();

[[nodiscard]] engine::json::DecodeResult<visual::BookmarkSource>
deserialize_bookmark_source_from_value(const engine::json::Value& value);
[[nodiscard]] engine::json::DecodeResult<visual::SourceFingerprint>
deserialize_source_fingerprint_from_content(const engine::json::Content& content);
[[nodiscard]] engine::json::DecodeResult<visual::SourceKind>
deserialize_fingerprint_kind_from_content(const engine::json::Content& content);

[[nodiscard]] engine::json::Value serialize_bookmark_source_to_value(
    const visual::BookmarkSource& source);

}  // namespace tarnel::server
