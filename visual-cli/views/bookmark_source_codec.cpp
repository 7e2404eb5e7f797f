/*
 * Decodes a bookmark's source through three nested tables and encodes it through the protocol's
 * wire writer. The tagged union picks a variant by "kind", its durable variant hands "source" to
 * the fingerprint record, and that record hands its own "kind" to the enum, so a change to an
 * inner table reaches the readers built on it. The entry points differ in their input: a value
 * tree for the whole source, buffered content for a fingerprint or its kind alone. A field added
 * or renamed here has to change in the wire writer too, since undeclared keys are refused on
 * reading.
 */
#include "visual-cli/views/bookmark_source_codec.h"

#include <utility>

#include "visual-cli/request/source_readers.h"
#include "visual-core/protocol/wire_bookmark.h"
#include "visual-core/protocol/wire_tree.h"

namespace tarnel::server {

namespace json = engine::json;
using visual::BookmarkSource;
using visual::SourceFingerprint;
using visual::SourceKind;

const json::Enum<SourceKind>& fingerprint_kind_enum() {
  // Built on the first call and kept until exit, so callers may hold the returned reference. A
  // function-local static is initialized once even when threads race to the first call; the two
  // tables below rely on the same rule.
  static const json::Enum<SourceKind> kinds(
      {{"file-sha256", SourceKind::File},
       {"published-generation", SourceKind::PublishedGeneration}});
  return kinds;
}

const json::Record<SourceFingerprint>& source_fingerprint_record() {
  static const auto record =
      json::Record<SourceFingerprint>("SourceFingerprint")
          .required("canonical_path", &SourceFingerprint::canonical_path)
          .custom("kind", json::Presence::Required, &SourceFingerprint::kind,
                  [](json::Source& s) { return fingerprint_kind_enum().decode(s); })
          .required("engine_version", &SourceFingerprint::engine_version)
          .required("fingerprint", &SourceFingerprint::fingerprint)
          .deny_unknown_fields();
  return record;
}

const json::TaggedUnion<BookmarkSource>& bookmark_source_union() {
  using Durable = BookmarkSource::Durable;
  using SessionOnly = BookmarkSource::SessionOnly;
  // The tag and the fingerprint's own "kind" do not clash because they sit at different depths, as
  // in {"kind": "durable", "source": {"kind": "file-sha256", ...}}.
  static const auto tagged =
      json::TaggedUnion<BookmarkSource>("BookmarkSource", "kind")
          .variant(
              "durable",
              json::Record<Durable>::variant("BookmarkSource", "Durable")
                  .custom("source", json::Presence::Required, &Durable::source,
                          [](json::Source& s) { return source_fingerprint_record().decode(s); })
                  .deny_unknown_fields(),
              [](Durable&& durable) { return BookmarkSource{std::move(durable)}; })
          .variant("session-only",
                   json::Record<SessionOnly>::variant("BookmarkSource", "SessionOnly")
                       .required("generation", &SessionOnly::generation)
                       .required("reason", &SessionOnly::reason)
                       .deny_unknown_fields(),
                   [](SessionOnly&& session) { return BookmarkSource{std::move(session)}; });
  return tagged;
}

json::DecodeResult<BookmarkSource> deserialize_bookmark_source_from_value(
    const json::Value& value) {
  return read_tree(value, [](json::Source& s) { return bookmark_source_union().decode(s); });
}

json::DecodeResult<SourceFingerprint> deserialize_source_fingerprint_from_content(
    const json::Content& content) {
  return read_content(content,
                      [](json::Source& s) { return source_fingerprint_record().decode(s); });
}

json::DecodeResult<SourceKind> deserialize_fingerprint_kind_from_content(
    const json::Content& content) {
  return read_content(content, [](json::Source& s) { return fingerprint_kind_enum().decode(s); });
}

json::Value serialize_bookmark_source_to_value(const BookmarkSource& source) {
  return visual::wire_tree(
      [&](json::JsonWriter& w) { return visual::wire_write_bookmark_source(w, source); });
}

}  // namespace tarnel::server
