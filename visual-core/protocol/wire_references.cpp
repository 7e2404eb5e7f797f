/*
 * Writes stamps, handles and tagged references to a JsonWriter in a fixed member order, the larger
 * records calling the writers of the smaller ones: a focus writes view references, which write
 * node handles. A tagged record tests for one alternative and treats the else branch as the other,
 * so a model type that gains a third alternative needs a new branch here. The field helpers write
 * a key and then one value, and expect the caller to have an object open. Statuses of the inner
 * steps go through TARNEL_TRY_VOID, and the last step's status is the result.
 */
#include "visual-core/protocol/wire_references.h"

#include "visual-core/protocol/wire_values.h"

namespace tarnel::visual {
namespace json = engine::json;

// The revision goes out as a string, so a reader that keeps numbers as doubles cannot round a long
// run of digits, for example one above 2^53.
json::WriteStatus wire_write_revision_stamp(json::JsonWriter& out, const RevisionStamp& stamp) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_string("generation", stamp.generation));
  TARNEL_TRY_VOID(out.field_string("revision", stamp.revision));
  return out.end_object();
}

json::WriteStatus wire_write_node_handle(json::JsonWriter& out, const NodeHandle& handle) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_string("generation", handle.generation));
  TARNEL_TRY_VOID(out.field_u32("node_id", handle.node_id));
  return out.end_object();
}

// The tag comes first, so a reader going front to back knows which member follows. Generation "g1"
// with node 7 gives {"kind":"node","handle":{"generation":"g1","node_id":7}}.
json::WriteStatus wire_write_view_reference(json::JsonWriter& out, const ViewReference& reference) {
  TARNEL_TRY_VOID(out.begin_object());
  if (const auto* node = reference.as<ViewReference::Node>()) {
    TARNEL_TRY_VOID(wire_write_field_kind(out, "node"));
    TARNEL_TRY_VOID(out.key("handle"));
    TARNEL_TRY_VOID(wire_write_node_handle(out, node->handle));
  } else {
    TARNEL_TRY_VOID(wire_write_field_kind(out, "type"));
    // The pointer is used without a test, which relies on a reference that is not a Node being a
    // Type.
    TARNEL_TRY_VOID(out.field_string("name", reference.as<ViewReference::Type>()->name));
  }
  return out.end_object();
}

json::WriteStatus wire_write_field_ref(json::JsonWriter& out, const FieldRef& field) {
  TARNEL_TRY_VOID(out.begin_object());
  if (const auto* property = field.as<FieldRef::Property>()) {
    TARNEL_TRY_VOID(wire_write_field_kind(out, "property"));
    TARNEL_TRY_VOID(out.field_string("name", property->name));
  } else {
    // The same two-way assumption as for view references: what is not a Property is taken to be
    // Derived, and the pointer is dereferenced below unchecked.
    const auto* derived = field.as<FieldRef::Derived>();
    TARNEL_TRY_VOID(wire_write_field_kind(out, "derived"));
    TARNEL_TRY_VOID(out.field_string("calculation_id", derived->calculation_id));
    TARNEL_TRY_VOID(out.field_string("column", derived->column));
  }
  return out.end_object();
}

json::WriteStatus wire_write_bookmark_member(json::JsonWriter& out, const BookmarkMember& member) {
  TARNEL_TRY_VOID(out.begin_object());
  // In this branch the word "key" appears twice with different roles: as the tag's value, and as
  // the name of the member holding the typed value.
  if (const auto* key = std::get_if<BookmarkMember::Key>(&member.member)) {
    TARNEL_TRY_VOID(out.field_string("kind", "key"));
    TARNEL_TRY_VOID(out.field_string("node_type", key->node_type));
    TARNEL_TRY_VOID(out.key("key"));
    TARNEL_TRY_VOID(wire_write_typed_value(out, key->key));
  } else {
    TARNEL_TRY_VOID(out.field_string("kind", "handle"));
    TARNEL_TRY_VOID(out.key("handle"));
    // std::get throws std::bad_variant_access if the variant holds something else, where the
    // as<>() calls above yield a pointer.
    TARNEL_TRY_VOID(
        wire_write_node_handle(out, std::get<BookmarkMember::Handle>(member.member).handle));
  }
  return out.end_object();
}

json::WriteStatus wire_write_bookmark_reference(json::JsonWriter& out,
                                                const BookmarkReference& reference) {
  TARNEL_TRY_VOID(out.begin_object());
  // A member target is written as a number and not as the member's own record, for example
  // {"kind":"member","member":2}.
  if (const auto* member = std::get_if<BookmarkReference::Member>(&reference.target)) {
    TARNEL_TRY_VOID(out.field_string("kind", "member"));
    TARNEL_TRY_VOID(out.field_u32("member", member->member));
  } else {
    TARNEL_TRY_VOID(out.field_string("kind", "type"));
    TARNEL_TRY_VOID(
        out.field_string("name", std::get<BookmarkReference::Type>(reference.target).name));
  }
  return out.end_object();
}

json::WriteStatus wire_write_field_path_segment(json::JsonWriter& out,
                                                const FieldPathSegment& segment) {
  TARNEL_TRY_VOID(out.begin_object());
  // The tag keeps a text key apart from a position that looks the same: key "0" gives
  // {"kind":"key","key":"0"}, index 0 gives {"kind":"index","index":0}.
  if (const auto* key = segment.as<FieldPathSegment::Key>()) {
    TARNEL_TRY_VOID(out.field_string("kind", "key"));
    TARNEL_TRY_VOID(out.field_string("key", key->key));
  } else {
    TARNEL_TRY_VOID(out.field_string("kind", "index"));
    TARNEL_TRY_VOID(out.field_u32("index", segment.as<FieldPathSegment::Index>()->index));
  }
  return out.end_object();
}

json::WriteStatus wire_write_bookmark_focus(json::JsonWriter& out,
                                            const BookmarkFocusRequest& focus) {
  TARNEL_TRY_VOID(out.begin_object());
  // An empty reference list still takes this branch and writes "references":[], so it stays
  // distinct from the "fit" form, which has no such member.
  if (const auto* references = std::get_if<BookmarkFocusRequest::References>(&focus.focus)) {
    TARNEL_TRY_VOID(wire_write_field_kind(out, "references"));
    TARNEL_TRY_VOID(out.key("references"));
    TARNEL_TRY_VOID(out.begin_array());
    for (const ViewReference& reference : references->references) {
      TARNEL_TRY_VOID(wire_write_view_reference(out, reference));
    }
    TARNEL_TRY_VOID(out.end_array());
  } else {
    TARNEL_TRY_VOID(wire_write_field_kind(out, "fit"));
  }
  return out.end_object();
}

json::WriteStatus wire_write_field_revision_stamp(json::JsonWriter& out, std::string_view key,
                                                  const RevisionStamp& stamp) {
  TARNEL_TRY_VOID(out.key(key));
  return wire_write_revision_stamp(out, stamp);
}

json::WriteStatus wire_write_field_optional_revision_stamp(
    json::JsonWriter& out, std::string_view key, const std::optional<RevisionStamp>& stamp) {
  TARNEL_TRY_VOID(out.key(key));
  // The key is already written at this point, so a value has to follow; returning without null
  // would leave the member unfinished.
  if (!stamp) return out.null();
  return wire_write_revision_stamp(out, *stamp);
}

// Shared by several tagged writers so that the tag's name is spelled in one place. It has to be
// called inside an open object, ahead of the alternative's own members.
json::WriteStatus wire_write_field_kind(json::JsonWriter& out, std::string_view kind) {
  return out.field_string("kind", kind);
}

json::WriteStatus wire_write_field_optional_view_reference(
    json::JsonWriter& out, std::string_view key, const std::optional<ViewReference>& reference) {
  TARNEL_TRY_VOID(out.key(key));
  if (!reference) return out.null();
  return wire_write_view_reference(out, *reference);
}

json::WriteStatus wire_write_field_optional_field_ref(json::JsonWriter& out, std::string_view key,
                                                      const std::optional<FieldRef>& field) {
  TARNEL_TRY_VOID(out.key(key));
  if (!field) return out.null();
  return wire_write_field_ref(out, *field);
}

json::WriteStatus wire_write_field_value_state(json::JsonWriter& out, std::string_view key,
                                               std::optional<ChannelValueState> state) {
  TARNEL_TRY_VOID(out.key(key));
  if (!state) return out.null();
  return out.string(channel_value_state_name(*state));
}

// Writes the array in span order without reordering, so the caller supplies the segments outermost
// first. An empty path gives "path":[] and not null.
json::WriteStatus wire_write_field_path(json::JsonWriter& out,
                                        std::span<const FieldPathSegment> path) {
  TARNEL_TRY_VOID(out.key("path"));
  TARNEL_TRY_VOID(out.begin_array());
  for (const FieldPathSegment& segment : path) {
    TARNEL_TRY_VOID(wire_write_field_path_segment(out, segment));
  }
  return out.end_array();
}

// An absent key and a present key holding JSON null both come out as null, so a reader cannot tell
// them apart from this member.
json::WriteStatus wire_write_field_key_value(json::JsonWriter& out,
                                             const std::optional<json::Value>& key) {
  TARNEL_TRY_VOID(out.key("key"));
  if (!key) return out.null();
  return out.value(*key);
}

}  // namespace tarnel::visual
