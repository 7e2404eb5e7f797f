/*
 * Decodes the parts of a bookmark that point at things or place them: references, the focus and
 * the layout. Small readers build on each other, with the reference reader at the bottom: lists,
 * the focus, the layout seed and every position all go through it, so a change to the reference
 * form reaches all of them. Each reader takes the next value from a source, which lets the
 * bookmark record plug it in directly. The functions taking a value tree merely run the same
 * readers over that tree, apart from the kernel, which has its own tree path.
 */
#include "visual-cli/views/bookmark_layout_codec.h"

#include <utility>

#include "visual-cli/request/enum_reader.h"
#include "visual-cli/request/presentation_settings_reader.h"
#include "visual-cli/request/request_enums.h"
#include "visual-cli/request/source_readers.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_tree.h"

namespace tarnel::server {

namespace json = engine::json;
using visual::BookmarkFocus;
using visual::BookmarkLayout;
using visual::BookmarkPosition;
using visual::BookmarkReference;

// The tag picks a record for the alternative's own struct, and the lambda then moves that struct
// into the enclosing BookmarkReference. For example, {"kind": "member", "member": 7} selects the
// first variant by its tag and stores 7 in Member::member; the tag value and the field key merely
// share a spelling.
const json::TaggedUnion<BookmarkReference>& bookmark_reference_union() {
  using Member = BookmarkReference::Member;
  using Type = BookmarkReference::Type;
  static const auto tagged =
      json::TaggedUnion<BookmarkReference>("BookmarkReference", "kind")
          .variant("member",
                   json::Record<Member>::variant("BookmarkReference", "Member")
                       .required("member", &Member::member)
                       .deny_unknown_fields(),
                   [](Member&& member) { return BookmarkReference{std::move(member)}; })
          .variant("type",
                   json::Record<Type>::variant("BookmarkReference", "Type")
                       .required("name", &Type::name)
                       .deny_unknown_fields(),
                   [](Type&& type) { return BookmarkReference{std::move(type)}; });
  return tagged;
}

json::DecodeResult<BookmarkReference> read_bookmark_reference(json::Source& source) {
  return bookmark_reference_union().decode(source);
}

// The list keeps its input as given: duplicates are not dropped here, and whether the references
// fit the document's members is not looked at.
json::DecodeResult<std::vector<BookmarkReference>> read_bookmark_reference_list(
    json::Source& source) {
  return read_list(source, read_bookmark_reference);
}

// An empty list is still a focus: {"kind": "references", "references": []} gives the References
// alternative with no entries, which differs from the missing focus that null produces.
const json::TaggedUnion<BookmarkFocus>& bookmark_focus_union() {
  using Fit = BookmarkFocus::Fit;
  using References = BookmarkFocus::References;
  // Fit is a record without fields: its object ignores every other key, its array form refuses
  // further elements.
  static const auto tagged =
      json::TaggedUnion<BookmarkFocus>("BookmarkFocus", "kind")
          .variant("fit", json::Record<Fit>::variant("BookmarkFocus", "Fit"),
                   [](Fit&& fit) { return BookmarkFocus{std::move(fit)}; })
          .variant("references",
                   json::Record<References>::variant("BookmarkFocus", "References")
                       .custom("references", json::Presence::Required, &References::references,
                               read_bookmark_reference_list)
                       .deny_unknown_fields(),
                   [](References&& references) { return BookmarkFocus{std::move(references)}; });
  return tagged;
}

// Null is handled before the union is consulted, since the union itself refuses it. The bookmark
// record marks the key as required, so "no focus" has to be written out as null rather than left
// out.
json::DecodeResult<std::optional<BookmarkFocus>> read_bookmark_focus(json::Source& source) {
  return read_optional(source, [](json::Source& s) { return bookmark_focus_union().decode(s); });
}

json::DecodeResult<visual::LayoutKernel> read_layout_kernel(json::Source& source) {
  return read_enum_value(source, layout_kernel_names());
}

// The coordinates use read_f32_number so that any JSON number is accepted and narrowed: 0.1 is
// stored as roughly 0.10000000149, and 1e39 lies beyond the float range and becomes infinity
// instead of a decode error.
const json::Record<BookmarkPosition>& bookmark_position_record() {
  static const auto record =
      json::Record<BookmarkPosition>("BookmarkPosition")
          .custom("reference", json::Presence::Required, &BookmarkPosition::reference,
                  read_bookmark_reference)
          .custom("x", json::Presence::Required, &BookmarkPosition::x, read_f32_number)
          .custom("y", json::Presence::Required, &BookmarkPosition::y, read_f32_number)
          .deny_unknown_fields();
  return record;
}

// Entry order fixes the array form, so ["auto", "force", null, []] decodes to a requested kernel
// of auto, a chosen kernel of force, no seed and no positions. Swapping the two kernel entries
// would still decode such arrays, but with the meanings exchanged.
const json::Record<BookmarkLayout>& bookmark_layout_record() {
  static const auto record =
      json::Record<BookmarkLayout>("BookmarkLayout")
          .custom("kernel_requested", json::Presence::Required, &BookmarkLayout::kernel_requested,
                  read_layout_kernel)
          .custom("kernel_chosen", json::Presence::Required, &BookmarkLayout::kernel_chosen,
                  read_layout_kernel)
          .custom("seed", json::Presence::Required, &BookmarkLayout::seed,
                  [](json::Source& s) { return read_optional(s, read_bookmark_reference); })
          .custom("positions", json::Presence::Required, &BookmarkLayout::positions,
                  [](json::Source& s) {
                    return read_list(s, [](json::Source& one) {
                      return bookmark_position_record().decode(one);
                    });
                  })
          .deny_unknown_fields();
  return record;
}

json::DecodeResult<BookmarkReference> deserialize_bookmark_reference_from_value(
    const json::Value& value) {
  return read_tree(value, read_bookmark_reference);
}

json::DecodeResult<std::vector<BookmarkReference>> deserialize_bookmark_reference_list_from_value(
    const json::Value& value) {
  return read_tree(value, read_bookmark_reference_list);
}

json::DecodeResult<std::optional<BookmarkFocus>> deserialize_bookmark_focus_from_value(
    const json::Value& value) {
  return read_tree(value, read_bookmark_focus);
}

json::DecodeResult<BookmarkLayout> deserialize_bookmark_layout_from_value(
    const json::Value& value) {
  return read_tree(value, [](json::Source& s) { return bookmark_layout_record().decode(s); });
}

// Reads straight from the tree instead of through read_layout_kernel, yet both take their names
// from layout_kernel_names, so a kernel added to that table is accepted on either path.
json::DecodeResult<visual::LayoutKernel> deserialize_layout_kernel_from_value(
    const json::Value& value) {
  return enum_from_tree(value, layout_kernel_names());
}

// The tree produced here has the tagged object form, so deserialize_bookmark_reference_from_value
// can read it back.
json::Value serialize_bookmark_reference_to_value(const BookmarkReference& reference) {
  return visual::wire_tree(
      [&](json::JsonWriter& w) { return visual::wire_write_bookmark_reference(w, reference); });
}

}  // namespace tarnel::server
