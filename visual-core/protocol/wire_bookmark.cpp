/*
 * Serializes a bookmark document through a JsonWriter and measures the size of that same
 * serialization. The top-level writer opens one object and calls a helper for each nested part, in
 * the fixed member order; helpers in the unnamed namespace write their own key, while the source
 * and relations writers emit a bare value behind a key the caller has written. Measuring passes
 * the very same writer function to a byte counter, so a member added to the document is counted
 * without a second change.
 */
#include "visual-core/protocol/wire_bookmark.h"

#include "engine/base/json/counting_writer.h"
#include "visual-core/protocol/wire_appearance_records.h"
#include "visual-core/protocol/wire_layout_records.h"
#include "visual-core/protocol/wire_members.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_subset_records.h"
#include "visual-core/protocol/wire_values.h"

namespace tarnel::visual {
namespace json = engine::json;

// The outer "kind" tells which alternative follows and is written first. A durable source nests a
// second object with a "kind" of its own, which names the type of source, so the two must not be
// confused.
json::WriteStatus wire_write_bookmark_source(json::JsonWriter& out, const BookmarkSource& source) {
  TARNEL_TRY_VOID(out.begin_object());
  if (const auto* durable = source.as<BookmarkSource::Durable>()) {
    TARNEL_TRY_VOID(out.field_string("kind", "durable"));
    TARNEL_TRY_VOID(out.key("source"));
    TARNEL_TRY_VOID(out.begin_object());
    TARNEL_TRY_VOID(out.field_string("canonical_path", durable->source.canonical_path));
    TARNEL_TRY_VOID(out.key("kind"));
    // Not every source kind has a fingerprint name. When the lookup yields none, the member is
    // kept and holds null, since its key has already been written.
    if (const auto kind = source_kind_fingerprint_name(durable->source.kind)) {
      TARNEL_TRY_VOID(out.string(*kind));
    } else {
      TARNEL_TRY_VOID(out.null());
    }
    TARNEL_TRY_VOID(out.field_string("engine_version", durable->source.engine_version));
    TARNEL_TRY_VOID(out.field_string("fingerprint", durable->source.fingerprint));
    TARNEL_TRY_VOID(out.end_object());
  } else {
    // Dereferenced without a test, so this branch relies on a source that is not Durable being
    // SessionOnly. A further alternative would need a branch of its own before this one.
    const auto& session = *source.as<BookmarkSource::SessionOnly>();
    TARNEL_TRY_VOID(out.field_string("kind", "session-only"));
    TARNEL_TRY_VOID(out.field_string("generation", session.generation));
    TARNEL_TRY_VOID(out.field_string("reason", session.reason));
  }
  return out.end_object();
}

json::WriteStatus wire_write_bookmark_relations(json::JsonWriter& out,
                                                std::span<const BookmarkRelation> relations) {
  TARNEL_TRY_VOID(out.begin_array());
  for (const BookmarkRelation& relation : relations) {
    TARNEL_TRY_VOID(out.begin_object());
    TARNEL_TRY_VOID(out.field_u32("edge_id", relation.edge_id));
    TARNEL_TRY_VOID(out.field_u32("source_member", relation.source_member));
    TARNEL_TRY_VOID(out.field_u32("target_member", relation.target_member));
    TARNEL_TRY_VOID(out.field_string("name", relation.name));
    TARNEL_TRY_VOID(out.field_string("attributes_sha256", relation.attributes_sha256));
    TARNEL_TRY_VOID(out.end_object());
  }
  return out.end_array();
}

namespace {

// The key is a parameter because three members share this form: "highlighted", "selected" and the
// "references" inside a focus. An empty span gives an empty array, not null.
json::WriteStatus wire_bookmark_references(json::JsonWriter& out, std::string_view key,
                                           std::span<const BookmarkReference> references) {
  TARNEL_TRY_VOID(out.key(key));
  TARNEL_TRY_VOID(out.begin_array());
  for (const BookmarkReference& reference : references) {
    TARNEL_TRY_VOID(wire_write_bookmark_reference(out, reference));
  }
  return out.end_array();
}

json::WriteStatus wire_bookmark_channels(json::JsonWriter& out, const BookmarkChannels& channels) {
  TARNEL_TRY_VOID(out.key("channels"));
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(wire_write_field_optional_field_ref(out, "color_field", channels.color_field));
  TARNEL_TRY_VOID(wire_write_field_optional_field_ref(out, "size_field", channels.size_field));
  return out.end_object();
}

json::WriteStatus wire_bookmark_focus(json::JsonWriter& out,
                                      const std::optional<BookmarkFocus>& focus) {
  TARNEL_TRY_VOID(out.key("focus"));
  // Unset focus has to return before the object is opened. It stays distinct from a focus that
  // holds an empty reference list, which gives {"kind":"references","references":[]}.
  if (!focus) return out.null();
  TARNEL_TRY_VOID(out.begin_object());
  if (const auto* references = focus->as<BookmarkFocus::References>()) {
    TARNEL_TRY_VOID(out.field_string("kind", "references"));
    TARNEL_TRY_VOID(wire_bookmark_references(out, "references", references->references));
  } else {
    // Whatever is not References is written as "fit" with no further members, so a new focus
    // alternative would silently take this form until it gets its own branch.
    TARNEL_TRY_VOID(out.field_string("kind", "fit"));
  }
  return out.end_object();
}

json::WriteStatus wire_bookmark_derived(json::JsonWriter& out,
                                        std::span<const BookmarkDerivedField> fields) {
  TARNEL_TRY_VOID(out.key("derived"));
  TARNEL_TRY_VOID(out.begin_array());
  for (const BookmarkDerivedField& field : fields) {
    TARNEL_TRY_VOID(out.begin_object());
    TARNEL_TRY_VOID(out.field_string("calculation_id", field.calculation_id));
    TARNEL_TRY_VOID(out.field_string("column", field.column));
    TARNEL_TRY_VOID(out.field_string("input_subset_revision", field.input_subset_revision));
    TARNEL_TRY_VOID(out.key("values"));
    TARNEL_TRY_VOID(out.begin_array());
    // Values go out as [member, value] pairs, not as an object, because the member is written as a
    // JSON value of its own and could not serve as a string key. The pairs keep the order in which
    // the field holds them.
    for (const auto& [member, value] : field.values) {
      TARNEL_TRY_VOID(out.begin_array());
      TARNEL_TRY_VOID(wire_write_bookmark_member(out, member));
      TARNEL_TRY_VOID(wire_write_typed_value(out, value));
      TARNEL_TRY_VOID(out.end_array());
    }
    TARNEL_TRY_VOID(out.end_array());
    TARNEL_TRY_VOID(out.end_object());
  }
  return out.end_array();
}

}  // namespace

json::WriteStatus wire_write_bookmark(json::JsonWriter& out, const Bookmark& bookmark) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_u32("version", bookmark.version));
  // Absence is shown here by leaving the member out, unlike color_by below, which becomes null.
  // The test is for presence, not content: a calculations list that is present but empty is still
  // written as "calculations":[].
  if (bookmark.channels) TARNEL_TRY_VOID(wire_bookmark_channels(out, *bookmark.channels));
  if (bookmark.calculations) {
    TARNEL_TRY_VOID(wire_write_field_calculations(out, *bookmark.calculations));
  }
  TARNEL_TRY_VOID(out.key("source"));
  TARNEL_TRY_VOID(wire_write_bookmark_source(out, bookmark.source));
  TARNEL_TRY_VOID(out.key("members"));
  TARNEL_TRY_VOID(out.begin_array());
  for (const BookmarkMember& member : bookmark.members) {
    TARNEL_TRY_VOID(wire_write_bookmark_member(out, member));
  }
  TARNEL_TRY_VOID(out.end_array());
  TARNEL_TRY_VOID(out.key("relations"));
  TARNEL_TRY_VOID(wire_write_bookmark_relations(out, bookmark.relations));
  TARNEL_TRY_VOID(wire_write_field_predicates(out, bookmark.predicates));
  TARNEL_TRY_VOID(out.field_optional_string("color_by", bookmark.color_by));
  TARNEL_TRY_VOID(out.field_optional_string("size_by", bookmark.size_by));
  TARNEL_TRY_VOID(out.field_optional_string("caption_by", bookmark.caption_by));
  TARNEL_TRY_VOID(wire_write_field_presentation(out, bookmark.presentation));
  // Highlighted and selected have the same shape and differ by key alone, so swapping the
  // arguments would still yield well-formed JSON with the wrong meaning.
  TARNEL_TRY_VOID(wire_bookmark_references(out, "highlighted", bookmark.highlighted));
  TARNEL_TRY_VOID(wire_bookmark_references(out, "selected", bookmark.selected));
  TARNEL_TRY_VOID(wire_bookmark_focus(out, bookmark.focus));
  TARNEL_TRY_VOID(wire_write_field_bookmark_layout(out, bookmark.layout));
  TARNEL_TRY_VOID(wire_bookmark_derived(out, bookmark.derived));
  return out.end_object();
}

// Runs the writer against a counter limited to kBookmarkMaxBytes and returns the byte count. On
// failure the caller gets just the message text, moved out of the counter's error, so other
// details of that error do not reach it.
std::expected<std::uint64_t, std::string> wire_count_bookmark(const Bookmark& bookmark) {
  auto size = json::measure_json(
      kBookmarkMaxBytes, [&](json::JsonWriter& w) { return wire_write_bookmark(w, bookmark); });
  if (!size) return std::unexpected(std::move(size).error().message);
  return *size;
}

}  // namespace tarnel::visual
